#!/usr/bin/env bash
# Builds the program and starts it with DIR (default: the current folder) as its working folder,
# so that it opens DIR/in.clt.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
dir="${1:-$PWD}"
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target reestron
cd "$dir"
exec "$top/build/src/app/reestron"
