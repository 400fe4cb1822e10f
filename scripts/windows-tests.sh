#!/usr/bin/env bash
# The Windows stage of ./test.sh, everything under wine: builds Qt for Windows on its first run
# (scripts/build-qt-windows.sh, cached), the program, its tests, its zip and installer
# (scripts/build-windows.sh); runs the core tests on a Russian, a Western and a Japanese system
# and the window tests (Qt Test, offscreen); then a smoke run of the installer and the installed
# program (scripts/windows-smoke.sh) on a Russian system (code page 1251) and a Western one (1252).
# Every step shows a line at least every 20 s. The output is in build-windows-app/logs/; when a
# step fails, the script's status says which (windows_step_status in lib.sh) and so which log to
# read, and the step's own last lines say what failed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
source "$top/scripts/lib.sh"
say_stops
build="$top/build-windows-app"
logs="$build/logs"
mkdir -p "$logs"
: >"$logs/skipped.txt"
started=$SECONDS
step() { echo "-- $* ($(((SECONDS - started) / 60)) min)"; }
# The step under way fails: the status names it, for ./test.sh's closing line.
failed() {  # [TESTS]
  local status
  status="$(windows_step_status "$failing_step")"
  echo "windows-tests.sh: FAILED${1:+ ($1)}; read $(windows_step_log "$status" "$build")"
  exit "$status"
}
# A step that stops the script otherwise (quietly, or a command that fails) is named all the same:
# failing_step, the step under way, or none (this script's own lines say what failed).
failing_step=""
trap 'status=$?; [ "$status" -eq 0 ] || [ "$status" -ge 200 ] || [ -z "$failing_step" ] ||
  exit "$(windows_step_status "$failing_step")"' EXIT

failing_step=setup
quietly "$logs/setup.log" "$top/scripts/setup.sh" windows
# The locales wine runs in, made in the build folder (see make_locale).
locales=(ru_RU.UTF-8 en_US.UTF-8)
export LOCPATH="$build/locales"
failing_step=locales
for wanted in "${locales[@]}"; do
  quietly "$logs/locales.log" make_locale "$LOCPATH" "$wanted"
done
failing_step=""

qt="$("$top/scripts/build-qt-windows.sh" --print-prefix)"
if [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  step "Qt for Windows: taken from the cache ($qt)"
else
  step "Qt for Windows: building it once (about half an hour on two cores)"
  # Its own lines show and are kept in logs/qt.log: they say what failed, before the build or in
  # it, where the build's log is that they then name.
  : >"$logs/qt.log"
  failing_step=qt
  "$top/scripts/build-qt-windows.sh" 2>&1 >/dev/null | progress --all "Qt for Windows" "$logs/qt.log" ||
    failed
fi

step "The program, its tests, zip and installer"
failing_step=build
: >"$logs/build.log"
"$top/scripts/build-windows.sh" --all 2>&1 | progress "the Windows build" "$logs/build.log" || {
  echo "---- the last lines of $logs/build.log:"
  tail -n 40 "$logs/build.log"
  failed
}
installer="$(tail -n1 "$logs/build.log")"
echo "   $(tail -n2 "$logs/build.log" | head -n1)"
echo "   $installer"

step "The core and window tests under wine"
failing_step=tests
: >"$logs/tests.log"
ctest --preset windows 2>&1 | progress --all "the tests under wine" "$logs/tests.log" ||
  failed "$(failed_tests "$logs/tests.log")"
skip_reasons "$logs/tests.log" "$build" windows | tee "$logs/skipped.txt"

# The sample register and the registers the smoke run expects come from the project's own tool,
# built for Linux.
step "The installer and the installed program under wine"
failing_step=sample-register
quietly "$logs/sample-register.log" bash -c \
  'cmake --preset default && cmake --build --preset default --target sample_register'
for locale in "${locales[@]}"; do
  shots=()
  [ "$locale" = ru_RU.UTF-8 ] && shots=("$build/screenshots")
  : >"$logs/smoke-$locale.log"
  failing_step="smoke-$locale"
  "$top/scripts/windows-smoke.sh" "$installer" "$top/build/tests/sample_register" "$locale" \
    "$build/smoke-$locale" "${shots[@]}" 2>&1 | progress --all "the smoke run ($locale)" \
    "$logs/smoke-$locale.log" || failed
done
failing_step=""
step "Windows: all passed"
