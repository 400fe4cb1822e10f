#!/usr/bin/env bash
# Builds the program and starts it with DIR (default: the current folder) as its working folder,
# so that it opens DIR/in.clt.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
dir="${1:-$PWD}"
# Both checks come before the build, which takes minutes the first time.
if [ ! -d "$dir" ]; then
  echo "run.sh: $dir is not a folder; give the folder that holds (or is to hold) in.clt" >&2
  exit 1
fi
# Without a display Qt stops with an abort and several lines about platform plugins.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set): run it in a desktop session, or over ssh -X" >&2
  exit 1
fi
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target reestron
cd "$dir"
exec "$top/build/src/app/reestron"
