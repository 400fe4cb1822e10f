#!/usr/bin/env bash
# The Windows stage of ./test.sh, everything under wine: builds Qt for Windows on its first run
# (scripts/build-qt-windows.sh, cached), the program, its tests, its zip and installer
# (scripts/build-windows.sh); runs the core tests on a Russian, a Western and a Japanese system
# and the window tests (Qt Test, offscreen); then a smoke run of the installer and the installed
# program (scripts/windows-smoke.sh) on a Russian system (code page 1251) and a Western one (1252).
# Every step shows a line at least every 20 s. The output is in build-windows-app/logs/; when a
# step fails, logs/failed names its log (first line) and the tests that failed (second line), and
# the step's own last lines say what failed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
source "$top/scripts/lib.sh"
say_stops
build="$top/build-windows-app"
logs="$build/logs"
mkdir -p "$logs"
rm -f "$logs/failed"
: >"$logs/skipped.txt"
started=$SECONDS
step() { echo "-- $* ($(((SECONDS - started) / 60)) min)"; }
# What failed, for ./test.sh's closing line: LOG [TESTS].
failed() {
  printf '%s\n%s\n' "$1" "${2:-}" >"$logs/failed"
  echo "windows-tests.sh: FAILED${2:+ ($2)}; read $1"
  exit 1
}
# A step that stops the script otherwise (quietly, or a command that fails) leaves its log named
# there all the same: step_log, the log of the step under way, or else this script's own lines.
step_log=""
trap 'status=$?; [ "$status" -eq 0 ] || [ -s "$logs/failed" ] ||
  printf "%s\n\n" "${step_log:-the lines above (windows-tests.sh)}" >"$logs/failed"' EXIT

step_log="$logs/setup.log"
quietly "$step_log" "$top/scripts/setup.sh" windows
# The locales wine runs in, made in the build folder (see make_locale).
locales=(ru_RU.UTF-8 en_US.UTF-8)
export LOCPATH="$build/locales"
step_log="$logs/locales.log"
for wanted in "${locales[@]}"; do
  quietly "$step_log" make_locale "$LOCPATH" "$wanted"
done
step_log=""

qt="$("$top/scripts/build-qt-windows.sh" --print-prefix)"
if [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  step "Qt for Windows: taken from the cache ($qt)"
else
  step "Qt for Windows: building it once (about half an hour on two cores)"
  # Its own lines show and are kept in logs/qt.log: they say what failed, before the build or in
  # it, where the build's log is that they then name.
  : >"$logs/qt.log"
  "$top/scripts/build-qt-windows.sh" 2>&1 >/dev/null | progress --all "Qt for Windows" "$logs/qt.log" ||
    failed "$logs/qt.log"
fi

step "The program, its tests, zip and installer"
: >"$logs/build.log"
"$top/scripts/build-windows.sh" --all 2>&1 | progress "the Windows build" "$logs/build.log" || {
  echo "---- the last lines of $logs/build.log:"
  tail -n 40 "$logs/build.log"
  failed "$logs/build.log"
}
installer="$(tail -n1 "$logs/build.log")"
echo "   $(tail -n2 "$logs/build.log" | head -n1)"
echo "   $installer"

step "The core and window tests under wine"
: >"$logs/tests.log"
ctest --preset windows 2>&1 | progress --all "the tests under wine" "$logs/tests.log" ||
  failed "$logs/tests.log" "$(failed_tests "$logs/tests.log")"
skip_reasons "$logs/tests.log" "$build" windows | tee "$logs/skipped.txt"

# The sample register and the registers the smoke run expects come from the project's own tool,
# built for Linux.
step "The installer and the installed program under wine"
step_log="$logs/sample-register.log"
quietly "$step_log" bash -c \
  'cmake --preset default && cmake --build --preset default --target sample_register'
for locale in "${locales[@]}"; do
  shots=()
  [ "$locale" = ru_RU.UTF-8 ] && shots=("$build/screenshots")
  : >"$logs/smoke-$locale.log"
  "$top/scripts/windows-smoke.sh" "$installer" "$top/build/tests/sample_register" "$locale" \
    "$build/smoke-$locale" "${shots[@]}" 2>&1 | progress --all "the smoke run ($locale)" \
    "$logs/smoke-$locale.log" || failed "$build/smoke-$locale/smoke.log"
done
step_log=""
step "Windows: all passed"
