#!/usr/bin/env bash
# A rewrite in place killed by one build of the program is rolled back by the other: the Linux
# build leaves a torn register and its journal that the Windows build, under wine, applies, and
# the reverse. LINUX and WINDOWS are the two builds' tests/cross_journal (see its source); the
# Windows one runs through wine-run.sh (WINEPREFIX as the caller sets it). Answers 77, skipped,
# when there is no Linux build of it.
set -euo pipefail
linux="$1"
windows="$2"
if [ ! -x "$linux" ]; then
  echo "skipped: no Linux build of $linux (cmake --preset default && cmake --build --preset default)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
on_windows() { "$(dirname "$0")/wine-run.sh" "$windows" "$1" "Z:${2//\//\\}"; }
mkdir "$work/by-linux" "$work/by-windows"
echo "-- the Linux build leaves a journal, the Windows build applies it"
"$linux" leave "$work/by-linux"
on_windows apply "$work/by-linux"
echo "-- the Windows build leaves a journal, the Linux build applies it"
on_windows leave "$work/by-windows"
"$linux" apply "$work/by-windows"
echo "-- both applied"
