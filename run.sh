#!/usr/bin/env bash
# Builds the program and starts it with DIR (default: the current folder) as its working folder,
# so that it opens DIR/in.clt.
#
# Run it as yourself. Where Debian packages are missing it prints the line that installs them as
# root (on a terminal, to a user who may use sudo, it offers to run it) and stops. Run as root it
# installs them; it goes on to build and start the program only in a clone and a folder of root's
# own, so that no file of root's is left in a user's clone or folder.
set -euo pipefail
source "$(dirname "$0")/scripts/lib.sh"
say_stops
top="$(cd "$(dirname "$0")" && pwd)"
dir="${1:-$PWD}"
# The checks come before the build, which takes minutes the first time.
if [ ! -d "$dir" ]; then
  echo "run.sh: $dir is not a folder; give the folder that holds (or is to hold) in.clt" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  for place in "$top" "$dir"; do
    owner="$(stat -c %U "$place")"
    if [ "$owner" != root ]; then
      "$top/scripts/setup.sh" --then=./run.sh
      echo "run.sh: the Debian packages are in place. $place is $owner's, so root builds and" \
        "starts nothing there: as $owner, run ./run.sh" >&2
      exit 1
    fi
  done
fi

# Without a display Qt stops with an abort and several lines about platform plugins.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set): run it as yourself in your desktop session, or" \
    "over ssh -X" >&2
  exit 1
fi

# A build folder left by an earlier run as root cannot be written by anyone else.
if [ -d "$top/build" ] && [ -n "$(find "$top/build" ! -user "$(id -u)" -print -quit)" ]; then
  echo "run.sh: $top/build holds files of another user (an earlier run as root?): as root," \
    "run: chown -R $(id -un): '$top/build'" >&2
  exit 1
fi
if [ -e "$dir/in.clt" ] && [ ! -w "$dir/in.clt" ]; then
  echo "run.sh: note: $dir/in.clt is $(stat -c %U "$dir/in.clt")'s and you may not write it:" \
    "the program will say \"File access denied.\"" >&2
fi

if ! "$top/scripts/setup.sh" --then=./run.sh; then
  exit 1
fi
# The build of ./test.sh's Linux stage: the same preset, the same folder.
(cd "$top" && cmake --preset default >/dev/null && cmake --build --preset default --target reestron)
cd "$dir"
exec "$top/build/src/app/reestron"
