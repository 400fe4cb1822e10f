#!/usr/bin/env bash
# Builds everything and runs the whole test suite, window tests headless, in stages: the Linux
# suite, the core as a Windows program under wine, the suite under the sanitizers, and a short
# run of every fuzz target. It prints each stage, the test results and any failure; the whole
# output of the set-up and the builds is in build/test-logs/.
#
#   ./test.sh [--skip=STAGE,...]     STAGE: format, linux, windows, sanitize, fuzz
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"

skip=","
for argument in "$@"; do
  case "$argument" in
    --skip=*) skip+="${argument#--skip=}," ;;
    *) echo "usage: ./test.sh [--skip=format,linux,windows,sanitize,fuzz]" >&2; exit 2 ;;
  esac
done
wanted() { [[ "$skip" != *",$1,"* ]]; }

logs="$top/build/test-logs"
mkdir -p "$logs"
started=$SECONDS

stage() {
  echo
  echo "== $1 ($(((SECONDS - started) / 60)) min)"
}

# Runs a command with its output in a log; when it fails, shows the log's end and stops.
quietly() {
  local log="$logs/$1.log"
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "FAILED: $*"
    echo "---- the last lines of $log:"
    tail -n 60 "$log"
    exit 1
  fi
}

# Configures and builds a CMake preset quietly, then runs its tests with any further options.
build_and_test() {
  local preset="$1"
  shift
  quietly "$preset-configure" cmake --preset "$preset"
  quietly "$preset-build" cmake --build --preset "$preset" -j2
  ctest --preset "$preset" "$@"
}

stage "Set-up: Debian packages"
"$top/scripts/setup.sh" package reliability format
if wanted windows; then
  # The cross compiler and wine are optional: without them the Windows stage is skipped.
  "$top/scripts/setup.sh" windows >"$logs/setup-windows.log" 2>&1 ||
    echo "MinGW-w64 and wine are not installed: see $logs/setup-windows.log"
fi

if wanted format; then
  stage "Format: every C++ file as .clang-format lays it out"
  quietly format "$top/scripts/check-format.sh"
fi

if wanted linux; then
  stage "Linux: build and the whole suite"
  build_and_test default -j2
fi

if wanted windows; then
  stage "Windows: the core as a Windows program under wine"
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine64 ]; then
    build_and_test windows-core
  else
    echo "Skipped: no MinGW-w64 or wine64 (scripts/setup.sh windows installs them)"
  fi
fi

if wanted sanitize; then
  stage "Sanitizers: the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  build_and_test sanitize -j2
fi

if wanted fuzz; then
  stage "Fuzzing: a short, bounded run of every target from its seeds"
  build_and_test fuzz
fi

stage "All stages passed"
