#!/usr/bin/env bash
# The Windows stage of ./test.sh, everything under wine: builds Qt for Windows on its first run
# (scripts/build-qt-windows.sh, cached), the program, its tests, its zip and installer
# (scripts/build-windows.sh); runs the core tests on a Russian, a Western and a Japanese system
# and the window tests (Qt Test, offscreen); then a smoke run of the installer and the installed
# program (scripts/windows-smoke.sh) on a Russian system (code page 1251) and a Western one (1252).
# The builds' output is in build-windows-app/logs/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
build="$top/build-windows-app"
logs="$build/logs"
mkdir -p "$logs"
started=$SECONDS
step() { echo "-- $* ($(((SECONDS - started) / 60)) min)"; }

quietly() {  # LOG COMMAND...: the command's output in the log; its end shown when it fails
  local log="$logs/$1.log"
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "FAILED: $*"
    echo "---- the last lines of $log:"
    tail -n 60 "$log"
    exit 1
  fi
}

quietly setup "$top/scripts/setup.sh" windows
# wine names files in the locale's character set, so the locales it runs in must exist: they are
# made here, in the build folder, and the C library takes them from LOCPATH. Nothing of the
# system changes, and no root is needed.
locales=(ru_RU.UTF-8 en_US.UTF-8)
export LOCPATH="$build/locales"
mkdir -p "$LOCPATH"
for wanted in "${locales[@]}"; do
  [ -f "$LOCPATH/$wanted/LC_CTYPE" ] ||
    quietly locales localedef -i "${wanted%%.*}" -f UTF-8 "$LOCPATH/$wanted"
done

if [ -f "$("$top/scripts/build-qt-windows.sh" --print-prefix)/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  step "Qt for Windows: taken from the cache"
else
  step "Qt for Windows: building it once (about half an hour on two cores)"
  "$top/scripts/build-qt-windows.sh" >/dev/null
fi
step "The program, its tests, zip and installer"
quietly build "$top/scripts/build-windows.sh" --all
installer="$(tail -n1 "$logs/build.log")"
echo "   $(tail -n2 "$logs/build.log" | head -n1)"
echo "   $installer"

step "The core and window tests under wine"
ctest --preset windows

step "The installer and the installed program under wine"
sample="$build/sample-in.clt"
rm -f "$sample"
WINEPREFIX="$build/wineprefix" LC_ALL=ru_RU.UTF-8 \
  "$top/scripts/wine-run.sh" "$build/sample_register.exe" "$sample" \
  >"$logs/sample.log" 2>&1 || { cat "$logs/sample.log"; exit 1; }
for locale in "${locales[@]}"; do
  shots=()
  [ "$locale" = ru_RU.UTF-8 ] && shots=("$build/screenshots")
  "$top/scripts/windows-smoke.sh" "$installer" "$sample" "$locale" "$build/smoke-$locale" "${shots[@]}"
done
step "Windows: all passed"
