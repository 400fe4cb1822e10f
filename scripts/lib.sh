# The pieces the scripts share; sourced, never run:
#   say_stops                   a script that set -e ends says where and on what
#   quietly LOG COMMAND...      a command's output in a log, its end shown when it fails
#   progress WHAT LOG           a build's or a run's output into a log, with a line on the screen
#   wait_until SECONDS TEST...  waits for a command to succeed
#   skip_reasons, failed_tests  what ctest's output says of its skipped and failed tests
#   windows_step_status, windows_step_log  which step of windows-tests.sh failed, by its status
#   start_xvfb FOLDER           an X server without a screen, of its own
#   wine_environment PREFIX     wine as the scripts run it

# How long the screen may stay without a line while something runs.
quiet_limit=20

# Under set -e a command that fails ends the script, and nothing says so when the command prints
# nothing: a function's grep, an assignment from a command substitution. A script that calls this
# first ends instead with a line of its own on standard error, naming the script, the line (and the
# function and file, when not the script's own) and the command, and its status:
#   build-windows.sh: stopped at line 21: REESTRON_WINDOWS_QT="$(...)" failed (status 1)
# Only the script's own shell says it: a failure inside a subshell or a pipeline shows as the line
# that ran it, and one where the shell goes on (a condition, `|| ...`, a command substitution,
# which runs without set -e) says nothing.
say_stops() {
  set -o errtrace
  stops_level=$BASH_SUBSHELL
  trap 'said_stop "$?" "$BASH_COMMAND" "$LINENO" "${BASH_SOURCE[0]:-}" "${FUNCNAME[0]:-}"' ERR
}
said_stop() {  # STATUS COMMAND LINE FILE FUNCTION
  [[ $- == *e* ]] && [ "$BASH_SUBSHELL" -eq "${stops_level:-0}" ] || return 0
  local where="line $3" command="$2"
  # A function that returned its failure leaves `return 1` as the command: the line says more.
  if [[ "$command" == return* ]] && [ -f "$4" ]; then
    command="$(sed -n "$3{s/^[[:space:]]*//;p;q}" "$4")"
  fi
  [ -z "$5" ] || [ "$5" = main ] || where+=" (in $5)"
  [ -z "$4" ] || [ "$(basename "$4")" = "$(basename "$0")" ] || where+=" of $(basename "$4")"
  echo "$(basename "$0"): stopped at $where: $command failed (status $1)" >&2
}

# Runs a command with its whole output in LOG, and only a line at least every 20 s on the screen
# (progress, named after the log); when it fails, shows the log's end and exits 1.
quietly() {
  local log="$1"
  shift
  : >"$log"
  set -o pipefail
  if "$@" 2>&1 | progress "$(basename "$log" .log)" "$log"; then return 0; fi
  echo "FAILED: $*"
  echo "---- the last lines of $log:"
  tail -n 60 "$log"
  exit 1
}

# Reads a build's or a run's output and adds it whole to LOG. What shows: ninja's progress
# ("[12/201] ...") on one line updated in place on a terminal, otherwise at every tenth of the
# way; with --all, every other line as well. Whenever nothing has shown for $quiet_limit seconds,
# a line says what is under way (WHAT), how long it has run and how far it is.
#   progress [--all] WHAT LOG
progress() {
  local all=false
  if [ "$1" = --all ]; then
    all=true
    shift
  fi
  local what="$1" log="$2" line="" pending="" shown=-1 tenth where="" status
  local began=$SECONDS last=$SECONDS terminal=false
  [ -t 1 ] && terminal=true
  exec 4>>"$log"
  local wait
  while :; do
    # Waits for the next line no longer than until a line is due on the screen.
    wait=$((quiet_limit - (SECONDS - last)))
    ((wait >= 1)) || wait=1
    if IFS= read -r -t "$wait" line; then status=0; else status=$?; fi
    if [ "$status" -ne 0 ]; then
      # A timeout keeps what it read of an unfinished line; the end of the output stops here.
      pending+="$line"
      line=""
      if [ "$status" -le 128 ]; then
        [ -z "$pending" ] || printf '%s\n' "$pending" >&4
        break
      fi
    else
      line="$pending$line"
      pending=""
      printf '%s\n' "$line" >&4
      if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\ (.*) ]]; then
        where="${BASH_REMATCH[1]} of ${BASH_REMATCH[2]} built"
        tenth=$((BASH_REMATCH[1] * 10 / BASH_REMATCH[2]))
        if $terminal; then
          printf '\r\033[K  [%s/%s] %.60s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" \
            "${BASH_REMATCH[3]##*/}"
          last=$SECONDS
        elif [ "$tenth" -ne "$shown" ]; then
          shown=$tenth
          echo "  $what: $where"
          last=$SECONDS
        fi
      elif $all; then
        # ctest's line as a test starts.
        [[ "$line" =~ ^\ +Start\ +[0-9]+:\ (.*) ]] && where="last started: ${BASH_REMATCH[1]}"
        if $terminal && [ -n "$where" ]; then printf '\r\033[K'; fi
        printf '%s\n' "$line"
        last=$SECONDS
      fi
    fi
    if ((SECONDS - last >= quiet_limit)); then
      if $terminal && [ -n "$where" ]; then printf '\r\033[K'; fi
      echo "  $what: still at work after $(((SECONDS - began) / 60)) min $(((SECONDS - began) % 60)) s${where:+ ($where)}"
      last=$SECONDS
    fi
  done
  if $terminal && [ -n "$where" ]; then printf '\r\033[K'; fi
  exec 4>&-
}

# Prints why each test that ctest's output (the log RESULTS, of the build folder BUILD) reports
# as skipped was skipped: the line after GoogleTest's "Skipped", Qt Test's SKIP line, or else
# the test's last line of output; each line names the test and LABEL.
skip_reasons() {
  local results="$1" build="$2" label="$3" names
  names="$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$results")"
  [ -n "$names" ] || return 0
  awk -v names="$names" -v label="$label" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, ": ") + 2); reason = ""; last = ""; next }
    /^Output:$/ { inside = 1; next }
    /^<end of output>$/ {
      inside = 0
      if (name in wanted) printf "  %s (%s): %s\n", name, label, (reason != "" ? reason : last)
      next
    }
    !inside { next }
    after { reason = $0; sub(/^[[:space:]]+/, "", reason); after = 0; next }
    /: Skipped$/ { after = 1; next }
    /^SKIP +: / && reason == "" { reason = $0; sub(/^SKIP +: [^ ]+ /, "", reason); next }
    /^-+$/ { next }
    NF { last = $0 }
  ' "$build/Testing/Temporary/LastTest.log"
}

# The names of the tests that ctest's output (a log) lists as failed, on one line.
failed_tests() {
  sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \(.*\) ([^)]*)$/\1/p' "$1" |
    paste -sd, | sed 's/,/, /g'
}

# The steps of scripts/windows-tests.sh, in order. A step that fails ends it with the status
# 200 + its place here, so that its caller knows the log to read: build-windows-app/logs/STEP.log,
# or for a smoke run build-windows-app/STEP/smoke.log. Any other failure is said in its own lines.
windows_steps=(setup locales qt build tests sample-register smoke-ru_RU.UTF-8 smoke-en_US.UTF-8)
windows_step_status() {  # STEP
  local i
  for i in "${!windows_steps[@]}"; do
    [ "${windows_steps[$i]}" != "$1" ] || { echo $((200 + i)); return 0; }
  done
  echo 1
}
windows_step_log() {  # STATUS BUILD_FOLDER
  local step=""
  [ "$1" -lt 200 ] || step="${windows_steps[$(($1 - 200))]:-}"
  if [ -z "$step" ]; then
    echo "the lines above (windows-tests.sh)"
  elif [[ "$step" == smoke-* ]]; then
    echo "$2/$step/smoke.log"
  else
    echo "$2/logs/$step.log"
  fi
}

# Runs TEST... every fifth of a second until it succeeds, for up to SECONDS; fails when it never
# did.
wait_until() {
  local limit="$1" tries
  shift
  for ((tries = limit * 5; tries > 0; tries--)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# Starts an X server without a screen on a free display, for this script alone, and points
# DISPLAY at it; its errors go to FOLDER/xvfb.log. It ends with the script (stop_xvfb).
start_xvfb() {
  local folder="$1"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>>"$folder/xvfb.log" &
  xvfb_pid=$!
  wait_until 10 test -s "$folder/display" || return 1
  export DISPLAY=":$(head -n1 "$folder/display")"
}
stop_xvfb() {
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
}

# wine names files in its locale's character set, so the locale it runs in must exist for files
# named outside ASCII. Makes LOCALE (ru_RU.UTF-8, say) in FOLDER, for the C library to take from
# LOCPATH, when it is not there yet: no root is needed and nothing of the system changes. A
# locale made half way is never taken for one: it gets its name once whole.
make_locale() {  # FOLDER LOCALE
  [ ! -f "$1/$2/LC_CTYPE" ] || return 0
  mkdir -p "$1"
  local making
  making="$(mktemp -d "$1/.making-XXXXXX")"
  localedef -i "${2%%.*}" -f UTF-8 "$making/$2" || { rm -rf "$making"; return 1; }
  mv -T "$making/$2" "$1/$2" 2>/dev/null || true  # made meanwhile by another run: that one stays
  rm -rf "$making"
}

# wine as the scripts run it: Debian's wine64, a prefix of its own (made on its first use, which
# takes half a minute), no debugging output, and no Mono or Gecko, which the programs need not and
# which wine would offer to download. Sets `wine` and `wineserver` to the programs.
wine_environment() {
  wine=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver
  [ -x "$wine" ] || wine="$(command -v wine64 || command -v wine || true)"
  if [ -z "$wine" ]; then
    echo "wine64 is not installed (scripts/setup.sh windows)" >&2
    return 1
  fi
  [ -x "$wineserver" ] || wineserver="$(command -v wineserver || echo wineserver)"
  export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$(dirname "$WINEPREFIX")"
}
