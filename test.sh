#!/usr/bin/env bash
# Builds everything and runs the whole test suite, window tests headless, in stages: the format
# check, the Linux suite, the Windows program under wine (Qt for Windows built from Debian's
# source on the first run, then cached; the core and window tests; the installer and the
# installed program), the suite under the sanitizers, and a short run of every fuzz target. It
# prints each stage, the builds' progress, the test results, why any test was skipped, and any
# failure, and never stays silent for more than 20 s; the whole output of the builds is in
# build/test-logs/ (the Windows stage's in build-windows-app/logs/). Its last lines are its own:
# the tests skipped and why, then one line: passed, with the stages run and skipped and the
# time; or failed, with the stage, the tests that failed and the log to read.
#
#   ./test.sh [--skip=STAGE,...]     STAGE: format, linux, windows, sanitize, fuzz
#
# The Debian packages of every stage that runs are installed first, in one go (as anyone but
# root: one apt-get line to run as root). A stage that is not skipped by name runs, or fails.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"

stages=(format linux windows sanitize fuzz)
skipped=()
wanted() { [[ " ${skipped[*]} " != *" $1 "* ]]; }
for argument in "$@"; do
  case "$argument" in
    --skip=*)
      IFS=, read -r -a names <<<"${argument#--skip=}"
      for name in "${names[@]}"; do
        if [[ " ${stages[*]} " != *" $name "* ]]; then
          echo "./test.sh: no stage named '$name'; the stages are: ${stages[*]}" >&2
          exit 2
        fi
        wanted "$name" && skipped+=("$name")
      done
      ;;
    *) echo "usage: ./test.sh [--skip=STAGE,...]   STAGE: ${stages[*]}" >&2; exit 2 ;;
  esac
done

source "$top/scripts/lib.sh"
say_stops
logs="$top/build/test-logs"
mkdir -p "$logs"
started=$SECONDS
ran=()          # the stages that passed
current=""      # the stage under way
read_log=""     # the log that says most about a failure of the current stage
failing=""      # the tests that failed, named by ctest
skips="$logs/skipped.txt"
: >"$skips"

stage() {
  echo
  echo "== $1 ($(((SECONDS - started) / 60)) min)"
}

# The closing lines of every run, passed or failed: the tests skipped and why, then one line.
closing() {
  local status=$? took
  trap - EXIT
  took="$(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
  echo
  if [ -s "$skips" ]; then
    echo "Tests skipped, and why:"
    cat "$skips"
  fi
  if [ "$status" -eq 0 ]; then
    echo "./test.sh: PASSED in $took: ran ${ran[*]:-no stage}${skipped[*]:+; skipped by name: ${skipped[*]}}"
  else
    echo "./test.sh: FAILED in the $current stage after $took${failing:+; failing: $failing}${read_log:+; read $read_log}${ran[*]:+ (passed before it: ${ran[*]})}"
  fi
  exit "$status"
}
trap closing EXIT

passed() { ran+=("$current"); }

# Keeps the tests skipped in the ctest run (its output, its build folder), with why, for the
# closing lines, and says how many there were.
note_skips() {
  local reasons
  reasons="$(skip_reasons "$1" "$2" "$current")"
  [ -n "$reasons" ] || return 0
  printf '%s\n' "$reasons" >>"$skips"
  echo "Skipped: $(wc -l <<<"$reasons") tests, listed with the reason at the end"
}

# Configures and builds a CMake preset with its progress shown, then runs its tests with any
# further options and says why any test was skipped.
build_and_test() {
  local preset="$1" build
  shift
  case "$preset" in
    default) build="$top/build" ;;
    *) build="$top/build-$preset" ;;
  esac
  read_log="$logs/$preset-configure.log"
  quietly "$read_log" cmake --preset "$preset"
  read_log="$logs/$preset-build.log"
  : >"$read_log"
  if ! cmake --build --preset "$preset" -j2 2>&1 | progress "the $preset build" "$read_log"; then
    echo "---- the last lines of $read_log:"
    tail -n 40 "$read_log"
    exit 1
  fi
  read_log="$logs/$preset-tests.log"
  : >"$read_log"
  if ! ctest --preset "$preset" "$@" 2>&1 | progress --all "the $preset tests" "$read_log"; then
    failing="$(failed_tests "$read_log")"
    note_skips "$read_log" "$build"
    exit 1
  fi
  note_skips "$read_log" "$build"
}

groups=()
wanted linux && groups+=(package reliability)
wanted format && groups+=(format)
wanted windows && groups+=(windows)
wanted sanitize && groups+=(reliability)
wanted fuzz && groups+=(reliability)
current=set-up
stage "Set-up: Debian packages"
failing="the Debian packages, as said above"
"$top/scripts/setup.sh" --then=./test.sh "${groups[@]}" || exit 1
failing=""

if wanted format; then
  current=format
  stage "Format: every C++ file as .clang-format lays it out"
  read_log="$logs/format.log"
  quietly "$read_log" "$top/scripts/check-format.sh"
  passed
fi

if wanted linux; then
  current=linux
  stage "Linux: build and the whole suite"
  build_and_test default -j2
  passed
fi

# ---- The Windows stage ------------------------------------------------------------------------
if wanted windows; then
  current=windows
  read_log="build-windows-app/logs/"
  stage "Windows: Qt for Windows, the program and its installer, tested under wine"
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x /usr/lib/wine/wine64 ]; then
    echo "no MinGW-w64 or wine64, which scripts/setup.sh windows installs"
    exit 1
  fi
  windows_logs="$top/build-windows-app/logs"
  windows_status=0
  "$top/scripts/windows-tests.sh" || windows_status=$?
  if [ "$windows_status" -ne 0 ]; then
    # What failed there, by its status: the log to read, and the tests that failed, if any.
    read_log="$(windows_step_log "$windows_status" "$top/build-windows-app")"
    if [ "$windows_status" -eq "$(windows_step_status tests)" ]; then
      failing="$(failed_tests "$read_log")"
    fi
    cat "$windows_logs/skipped.txt" >>"$skips" 2>/dev/null || true
    exit 1
  fi
  cat "$windows_logs/skipped.txt" >>"$skips" 2>/dev/null || true
  passed
fi
# ---- end of the Windows stage -----------------------------------------------------------------

if wanted sanitize; then
  current=sanitize
  stage "Sanitizers: the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  build_and_test sanitize -j2
  passed
fi

if wanted fuzz; then
  current=fuzz
  stage "Fuzzing: a short, bounded run of every target from its seeds"
  build_and_test fuzz
  passed
fi
