#!/usr/bin/env bash
# Starts the program under an address space limit, one limit after another, on the register in
# the current folder (make a large one with: build/bench/reestron-gen 100000 1 in.clt), and says
# for each how it went: ended (with its status and last line on standard error), or alive (its
# windows on the screen, then whether the main window is there after Return answered any box).
# A crash shows as an end with status 139 or 134. Run by hand under a display (Xvfb is enough).
#
# Usage: scripts/memory-sweep.sh PROGRAM FROM_MB TO_MB STEP_MB
set -uo pipefail
[ $# -eq 4 ] || { echo "Usage: $0 PROGRAM FROM_MB TO_MB STEP_MB" >&2; exit 2; }
program=$1 from=$2 to=$3 step=$4
[ -f in.clt ] || { echo "No in.clt in $(pwd)" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "Needs xdotool (scripts/setup.sh screenshots)" >&2; exit 2; }
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
for ((mb = from; mb <= to; mb += step)); do
  prlimit --as=$((mb * 1024 * 1024)) "$program" >/dev/null 2>"$errors" &
  pid=$!
  sleep 6
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "$mb MB: ended, status $?: $(grep -v XDG_RUNTIME_DIR "$errors" | tail -1)"
    continue
  fi
  windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
  for _ in 1 2; do
    xdotool key --clearmodifiers Return 2>/dev/null
    sleep 1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "$mb MB: ended after Return, status $?"
    continue
  fi
  main=$(xdotool search --name "Реестрон 1.0" 2>/dev/null | wc -l)
  echo "$mb MB: alive, $windows window(s) at first, main window there: $([ "$main" -gt 0 ] && echo yes || echo no)"
  kill "$pid"
  wait "$pid" 2>/dev/null
done
