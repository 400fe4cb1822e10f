#!/usr/bin/env bash
# Makes the Windows program's zip and installer, from a fresh clone with nothing but Debian's
# packages: Qt for Windows (scripts/build-qt-windows.sh; its first run builds it, about half an
# hour on two cores, later runs reuse it), then reestron.exe with the `windows` preset, then
# `cpack`. Prints where they are:
#   build-windows-app/reestron-1.0-win64.zip    the folder: reestron.exe, translations, licences
#   build-windows-app/reestron-1.0-win64.exe    the NSIS installer (silent with /S)
# As root it installs the Debian packages it needs; otherwise `scripts/setup.sh windows` says
# which ones to install.
#
#   scripts/build-windows.sh [--all]     --all: the window and core tests as well
set -euo pipefail
source "$(dirname "$0")/lib.sh"
say_stops
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
targets=(--target reestron)
[ "${1:-}" = "--all" ] && targets=()

"$top/scripts/setup.sh" windows || exit 1  # it says what is missing
REESTRON_WINDOWS_QT="$("$top/scripts/build-qt-windows.sh")"
export REESTRON_WINDOWS_QT
build="$top/build-windows-app"
mkdir -p "$build"
cmake --preset windows >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  echo "build-windows.sh: configuring the windows preset failed (log: $build/configure.log)" >&2
  exit 1
}
cmake --build --preset windows -j"$(nproc)" "${targets[@]}"
(cd "$build" && cpack -C RelWithDebInfo >"$build/cpack.log" 2>&1) ||
  { cat "$build/cpack.log" >&2; echo "build-windows.sh: cpack failed (log: $build/cpack.log)" >&2; exit 1; }
for file in "$build"/reestron-*-win64.zip "$build"/reestron-*-win64.exe; do
  echo "$file"
done
