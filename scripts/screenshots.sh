#!/usr/bin/env bash
# Starts the program under Xvfb on a small sample register and takes a screenshot of each of its
# windows into docs/, opening the dialogs with the mouse as a user would. Rerun it whenever a
# window changes.
#
# Usage: scripts/screenshots.sh [WINDOW...]
#   WINDOW: main, add, details, about, query, results (default: all of them)
# A window that does not open is reported and left out; the script then fails.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
say_stops
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build"
docs="$top/docs"
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(main add details about query results)

"$top/scripts/setup.sh" screenshots
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target reestron sample_register >/dev/null

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tests/sample_register" "$work/in.clt"

# An X server of its own on a free display number, which it writes to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# The same shots every time: the text cursor stays on instead of blinking (the X settings that
# Qt reads), and the pointer is parked in a corner, off every window.
printf 'Net/CursorBlink 0\n' >"$work/xsettings"
xsettingsd -c "$work/xsettings" 2>"$work/xsettingsd.log" &
pids+=($!)
for _ in $(seq 100); do
  grep -q 'Took ownership' "$work/xsettingsd.log" && break
  sleep 0.1
done
grep -q 'Took ownership' "$work/xsettingsd.log" || {
  cat "$work/xsettingsd.log" >&2
  echo "xsettingsd did not start" >&2
  exit 1
}
xdotool mousemove 1279 799

(cd "$work" && QT_QPA_PLATFORM=xcb exec "$build/src/app/reestron") 2>"$work/program.log" &
pids+=($!)

# The visible window with this exact caption (and, when given, this width), waiting up to 10 s.
find_window() {
  local caption="$1" width="${2:-}"
  for _ in $(seq 50); do
    for id in $(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null); do
      if [ -z "$width" ] || [ "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p')" = "$width" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}

height_of() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p'; }

# Clicks at a point of a window, in its own coordinates.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

missing=()
shoot() {
  local name="$1" id="$2"
  xdotool mousemove 1279 799  # no button drawn as hovered
  sleep 1  # let it paint
  mkdir -p "$docs"
  import -window "$id" "$docs/$name.png"
  echo "docs/$name.png"
}

close_dialog() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key Escape
  sleep 0.5
}

wants() {
  local w
  for w in "${wanted[@]}"; do [ "$w" = "$1" ] && return 0; done
  return 1
}

main="$(find_window 'Реестрон 1.0')" || { cat "$work/program.log" >&2; echo "the program did not start" >&2; exit 1; }
# The buttons sit on the panel along the bottom edge: its top is 42 pixels above it.
button_y=$(($(height_of "$main") - 42 + 8 + 12))

if wants main; then shoot main "$main"; fi

open_from_main() {  # name, caption, x, y
  local name="$1" caption="$2" id
  click "$main" "$3" "$4"
  if id="$(find_window "$caption")"; then
    shoot "$name" "$id"
    close_dialog "$id"
  else
    missing+=("$name")
  fi
}

if wants add; then open_from_main add 'Добавить предприятие' $((17 + 72)) "$button_y"; fi
if wants details; then
  # The first enterprise is the current row when the program starts.
  open_from_main details 'Информация о предприятии - .*' $((169 + 75)) "$button_y"
fi
if wants about; then
  # "О программе" is the second item of the menu bar, after "Файл".
  open_from_main about 'О программе' 90 10
fi
if wants query || wants results; then
  click "$main" $((490 + 70)) "$button_y"
  if query="$(find_window 'Запрос' 255)"; then
    if wants query; then shoot query "$query"; fi
    if wants results; then
      # The kind shown at first is the enterprise's name: list the names that hold an "а".
      click "$query" $((8 + 120)) $((112 + 10))
      xdotool type --delay 50 'а'
      click "$query" $((44 + 82)) $((144 + 12))
      if results="$(find_window 'Запрос' 844)"; then
        shoot results "$results"
        close_dialog "$results"
      else
        missing+=(results)
      fi
    fi
    if xdotool search --onlyvisible --name '^Запрос$' >/dev/null 2>&1; then close_dialog "$query"; fi
  else
    wants query && missing+=(query)
    wants results && missing+=(results)
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Did not open: ${missing[*]}" >&2
  exit 1
fi
