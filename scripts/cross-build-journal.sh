#!/usr/bin/env bash
# A rewrite in place killed by one build of the program is rolled back by the other: the Linux
# build leaves a torn register and its journal that the Windows build, under wine, applies, and
# the reverse; and one the Windows build left through Z: is rolled back through a drive letter
# mapped to its folder only since (wine gives each letter its own volume serial). LINUX and
# WINDOWS are the two builds' tests/cross_journal (see its source); the Windows one runs through
# wine-run.sh in the wine prefix WINEPREFIX names. Answers 77, skipped, when there is no Linux
# build of it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
linux="$1"
windows="$2"
if [ ! -x "$linux" ]; then
  echo "skipped: no Linux build of $linux (cmake --preset default && cmake --build --preset default)"
  exit 77
fi
work="$(mktemp -d)"
drive=""
trap 'rm -rf "$work"; [ -z "$drive" ] || rm -f "$drive"' EXIT
on_windows() { "$(dirname "$0")/wine-run.sh" "$windows" "$1" "Z:${2//\//\\}"; }
mkdir "$work/by-linux" "$work/by-windows" "$work/before-the-letter"
echo "-- the Linux build leaves a journal, the Windows build applies it"
"$linux" leave "$work/by-linux"
on_windows apply "$work/by-linux"
echo "-- the Windows build leaves a journal, the Linux build applies it"
on_windows leave "$work/by-windows"
"$linux" apply "$work/by-windows"
# Run by root with setpriv at hand: another user's journal, which the Windows build, as root,
# leaves unapplied, saying whose it is (wine tells a file of another Unix user by its owner).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  echo "-- another user's copy leaves a journal, the Windows build run by root refuses it"
  chmod 755 "$work"
  mkdir -m 777 "$work/by-another-user"
  setpriv --reuid=65534 --regid=65534 --clear-groups "$linux" leave "$work/by-another-user"
  on_windows refuse "$work/by-another-user"
else
  echo "-- another user's journal: skipped (needs root and setpriv)"
fi
echo "-- the Windows build leaves a journal through Z:, then applies it through a new drive letter"
on_windows leave "$work/before-the-letter"
for letter in m n o p q; do
  if [ ! -e "$WINEPREFIX/dosdevices/$letter:" ]; then
    drive="$WINEPREFIX/dosdevices/$letter:"
    break
  fi
done
[ -n "$drive" ] || { echo "no free drive letter in $WINEPREFIX"; exit 1; }
# The letter is mapped while wine is not running, as at a new start of the machine: a letter
# added while it runs has no serial at all.
wine_environment "$WINEPREFIX"
"$wineserver" -w
ln -s "$work" "$drive"
"$(dirname "$0")/wine-run.sh" "$windows" apply "${letter^^}:\\before-the-letter"
"$wineserver" -w
echo "-- all applied"
