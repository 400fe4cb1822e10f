#!/usr/bin/env bash
# Builds everything and runs the whole test suite, window tests headless, in stages: the format
# check, the Linux suite, the Windows program under wine (Qt for Windows built from Debian's
# source on the first run, then cached; the core and window tests; the installer and the
# installed program), the suite under the sanitizers, and a short run of every fuzz target. It
# prints each stage, the builds' progress, the test results, why any test was skipped, and any
# failure; the whole output of the builds is in build/test-logs/ (the Windows stage's in
# build-windows-app/logs/).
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

logs="$top/build/test-logs"
mkdir -p "$logs"
started=$SECONDS

stage() {
  echo
  echo "== $1 ($(((SECONDS - started) / 60)) min)"
}

fail() {
  echo "FAILED: $1"
  if [ -n "${2:-}" ]; then
    echo "---- the last lines of $2:"
    tail -n 60 "$2"
  fi
  exit 1
}

# Runs a command with its output in a log; when it fails, shows the log's end and stops.
quietly() {
  local log="$logs/$1.log"
  shift
  "$@" >"$log" 2>&1 || fail "$*" "$log"
}

# Shows ninja's progress from a build's output, which goes whole to the log FILE: one line
# updated in place on a terminal, otherwise a plain line at every tenth of the way.
show_progress() {
  local line shown=-1 tenth
  exec 3>"$1"
  while IFS= read -r line; do
    printf '%s\n' "$line" >&3
    [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\ (.*) ]] || continue
    if [ -t 1 ]; then
      printf '\r\033[K  [%s/%s] %.60s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" \
        "${BASH_REMATCH[3]##*/}"
    else
      tenth=$((BASH_REMATCH[1] * 10 / BASH_REMATCH[2]))
      if [ "$tenth" -ne "$shown" ]; then
        shown=$tenth
        echo "  built ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]}"
      fi
    fi
  done
  if [ -t 1 ]; then printf '\r\033[K'; fi
  exec 3>&-
}

# Prints why each test that ctest reports as skipped was skipped: the line after GoogleTest's
# "Skipped", Qt Test's SKIP line, or else the test's last line of output.
skip_reasons() {
  local results="$1" build="$2" names
  names="$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$results")"
  [ -n "$names" ] || return 0
  echo "Skipped, and why:"
  awk -v names="$names" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, ": ") + 2); reason = ""; last = ""; next }
    /^Output:$/ { inside = 1; next }
    /^<end of output>$/ {
      inside = 0
      if (name in wanted) printf "  %s: %s\n", name, (reason != "" ? reason : last)
      next
    }
    !inside { next }
    after { reason = $0; after = 0; next }
    /: Skipped$/ { after = 1; next }
    /^SKIP +: / && reason == "" { reason = $0; sub(/^SKIP +: [^ ]+ /, "", reason); next }
    /^-+$/ { next }
    NF { last = $0 }
  ' "$build/Testing/Temporary/LastTest.log"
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
  quietly "$preset-configure" cmake --preset "$preset"
  cmake --build --preset "$preset" -j2 2>&1 | show_progress "$logs/$preset-build.log" ||
    fail "the $preset build" "$logs/$preset-build.log"
  ctest --preset "$preset" "$@" 2>&1 | tee "$logs/$preset-tests.log" || exit 1
  skip_reasons "$logs/$preset-tests.log" "$build"
}

groups=()
wanted linux && groups+=(package reliability)
wanted format && groups+=(format)
wanted windows && groups+=(windows)
wanted sanitize && groups+=(reliability)
wanted fuzz && groups+=(reliability)
stage "Set-up: Debian packages"
"$top/scripts/setup.sh" --then=./test.sh "${groups[@]}" || exit 1

if wanted format; then
  stage "Format: every C++ file as .clang-format lays it out"
  quietly format "$top/scripts/check-format.sh"
fi

if wanted linux; then
  stage "Linux: build and the whole suite"
  build_and_test default -j2
fi

# ---- The Windows stage ------------------------------------------------------------------------
if wanted windows; then
  stage "Windows: Qt for Windows, the program and its installer, tested under wine"
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x /usr/lib/wine/wine64 ]; then
    fail "no MinGW-w64 or wine64, which scripts/setup.sh windows installs"
  fi
  "$top/scripts/windows-tests.sh" || fail "the Windows stage (its logs: build-windows-app/logs/)"
fi
# ---- end of the Windows stage -----------------------------------------------------------------

if wanted sanitize; then
  stage "Sanitizers: the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  build_and_test sanitize -j2
fi

if wanted fuzz; then
  stage "Fuzzing: a short, bounded run of every target from its seeds"
  build_and_test fuzz
fi

if [ ${#skipped[@]} -eq 0 ]; then
  stage "All stages passed"
else
  stage "Passed, but not every stage ran: skipped by name: ${skipped[*]}"
fi
