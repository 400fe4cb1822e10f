#!/usr/bin/env bash
# run.sh refuses a missing folder and a missing display in one line each, before it installs or
# builds anything. A cmake and an apt-get that only note that they ran stand in for the real ones.
set -uo pipefail
run_sh="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/folder"
: >"$scratch/a-file"
for tool in cmake apt-get; do
  printf '#!/bin/sh\necho ran >>"%s/ran"\nexit 1\n' "$scratch" >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done

status=0
# case: display (set or empty), folder, the one line expected (a pattern)
check() {
  local display="$1" folder="$2" expected="$3" output code
  output="$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
    PATH="$scratch/bin:$PATH" bash "$run_sh" "$folder" 2>&1)"
  code=$?
  if [ "$code" -eq 0 ]; then
    echo "FAIL: display '$display', folder $folder: run.sh succeeded"; status=1
  fi
  if [ "$(wc -l <<<"$output")" -ne 1 ] || ! grep -q -- "$expected" <<<"$output"; then
    echo "FAIL: display '$display', folder $folder: expected one line with '$expected', got:"
    echo "$output"; status=1
  fi
  if [ -e "$scratch/ran" ]; then
    echo "FAIL: display '$display', folder $folder: it went on to install or build"; status=1
    rm -f "$scratch/ran"
  fi
}

check ""   "$scratch/folder"  "no display"
check ":99" "$scratch/missing" "is not a folder"
check ""   "$scratch/missing" "is not a folder"   # the folder is checked first
check ":99" "$scratch/a-file"  "is not a folder"

[ "$status" -eq 0 ] && echo "run.sh: a missing folder and a missing display refused in one line each"
exit "$status"
