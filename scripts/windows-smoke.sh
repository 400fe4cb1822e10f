#!/usr/bin/env bash
# A smoke run of the Windows program as a user gets it, under wine on a private X server without a
# screen: the installer runs silently into a fresh wine prefix; the installed reestron.exe, started
# through its Start-menu entry (so in the user's Documents), shows a register with Cyrillic texts,
# adds an enterprise through its dialog and deletes one, and in.clt is checked byte for byte; a
# second copy started on the same register adds one too, and the first copy's table shows it; the
# uninstaller removes the program and leaves the register.
#
#   scripts/windows-smoke.sh INSTALLER SAMPLE_REGISTER LOCALE WORK [SCREENSHOTS]
#     INSTALLER        reestron-1.0-win64.exe
#     SAMPLE_REGISTER  the sample-register tool built for Linux (tests/tools/SampleRegister.cpp),
#                      which makes the register with Cyrillic texts and the registers expected
#     LOCALE           the system's locale under wine: ru_RU.UTF-8 (code page 1251), en_US.UTF-8
#                      (1252)
#     WORK             a folder for the run (made anew); its log stays there, and its wine prefix
#                      when the run fails
#     SCREENSHOTS      where to save the main window and the add dialog, when given
set -euo pipefail
installer="$(realpath "$1")"
sample_register="$(realpath "$2")"
locale="$3"
work="$(realpath -m "$4")"  # wine takes only an absolute WINEPREFIX
screenshots="${5:-}"
top="$(cd "$(dirname "$0")/.." && pwd)"
source "$top/scripts/lib.sh"
say_stops

# Byte counts and byte strings in this shell; wine gets its locale from each call's LC_ALL.
export LC_ALL=C
rm -rf "$work"
mkdir -p "$work/home"
wine_environment "$work/prefix" || exit 1
# wine links the user's Documents to $HOME: a private one.
export HOME="$work/home"
log="$work/smoke.log"
: >"$log"

pids=()
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_xvfb
  wait 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAILED ($locale): $*"
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "$work/failure.png" 2>/dev/null && echo "the screen then: $work/failure.png"
  fi
  echo "---- the end of $log:"
  tail -n 30 "$log"
  exit 1
}
step() { echo "   $locale: $*"; }

on_wine() {  # SECONDS COMMAND...: a wine command with the run's locale, never longer than that
  local limit="$1"
  shift
  LC_ALL="$locale" timeout "$limit" "$wine" "$@" >>"$log" 2>&1
}
# The same, tried a second time when the first fails or runs out of time: the first wine commands
# in a new prefix start its services, which on a loaded machine can take minutes.
on_wine_again() {  # SECONDS COMMAND...
  on_wine "$@" && return 0
  echo "(failed or out of time: stopping wine and trying once more)" >>"$log"
  "$wineserver" -k >/dev/null 2>&1 || true
  on_wine "$@"
}

start_xvfb "$work" || fail "Xvfb did not start"

xdo() { LC_ALL=C.UTF-8 xdotool "$@" 2>>"$log"; }
visible() { xdo search --onlyvisible --name "$1" | head -n1; }
shown() { [ -n "$(visible "$1")" ]; }
hidden() { ! shown "$1"; }

# The visible window whose title matches, waiting up to TIMEOUT seconds (default 20).
find_window() {
  local pattern="$1" limit="${2:-20}" id
  wait_until "$limit" shown "$pattern" || return 1
  id="$(visible "$pattern")" || true
  # No window manager on this X server gives a new window the keyboard: the run does.
  xdo windowfocus "$id" || true
  echo "$id"
}
gone() {  # PATTERN: waits up to 10 s for no visible window with that title
  wait_until 10 hidden "$1" || return 1
  # The keyboard back to the main window, as a window manager would give it.
  [ -z "${main:-}" ] || xdo windowfocus "$main" || true
}
title_of() { LC_ALL=C.UTF-8 xdotool getwindowname "$1"; }
# Clicks at a point of a window's client area, in the coordinates the program lays it out in.
click() {
  xdo mousemove --window "$1" "$2" "$3"
  sleep 0.2
  xdo click 1
}
# A click on a dialog's blank corner: wine gives it the keyboard, which no window manager does here.
take_keys() { click "$1" 4 4; }
keys() { xdo key --delay 80 "$@"; sleep 0.3; }
type_text() { xdo type --delay 60 "$1"; sleep 0.3; }
same_register() { cmp -s "$expected" "$documents/in.clt"; }
expect_register() {  # FAILURE: waits up to 10 s for in.clt to be $expected, byte for byte
  wait_until 10 same_register && return 0
  cmp "$expected" "$documents/in.clt" >>"$log" 2>&1 || fail "$1"
}
shoot() {  # NAME WINDOW
  [ -n "$screenshots" ] || return 0
  mkdir -p "$screenshots"
  sleep 1
  import -window "$2" "$screenshots/$1.png" 2>>"$log" || true
}

# What a text of the register reads as on this system: its bytes (Windows-1251) in its code page.
case "$locale" in
  ru_*) code_page=CP1251 ;;
  *) code_page=CP1252 ;;
esac
as_shown() { printf '%s' "$1" | iconv -f "$code_page" -t UTF-8; }

# ---- The installer, silently into the fresh prefix.
step "installing silently"
# Once in a while wine's first start fails to load its own kernel32 (seen once in a CI run, not
# again by hand): a prefix that failed is made again from nothing, once.
if ! on_wine 300 wineboot --init; then
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  on_wine 300 wineboot --init || fail "wine could not make its prefix"
fi
# wineboot returns while the new prefix's first start still works on: the next step waits for it
# to end, so that the prefix is whole and the step's own limit is its own.
timeout 300 "$wineserver" -w >>"$log" 2>&1 || true
# Under wine 8.0, Qt's own font engine of Windows (GDI) draws no text in a line edit, though the
# text is there; Qt's FreeType engine draws it. The prefix's user environment says so, as a user
# of wine would, and the program itself is not changed for it.
on_wine_again 180 reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /t REG_SZ \
  /d 'windows:fontengine=freetype' /f || fail "wine could not set the user's environment (twice)"
on_wine 300 "$installer" /S || fail "the installer failed"
program_dir="$WINEPREFIX/drive_c/Program Files/Реестрон"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Реестрон.lnk"
for file in reestron.exe uninstall.exe translations/qtbase_ru.qm licences/LICENCES.txt \
    licences/qt/LGPL-3.0-only.txt licences/mingw-w64/copyright.txt; do
  [ -f "$program_dir/$file" ] || fail "the installer did not install $file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry Реестрон"
strings -el "$shortcut" | grep -qxF '%USERPROFILE%\Documents' ||
  fail "the Start-menu entry does not start in the user's Documents"
documents="$WINEPREFIX/drive_c/users/$(id -un)/Documents"
[ -d "$documents" ] || fail "no Documents folder in the prefix"
original="$work/original.clt"
"$sample_register" "$original" >>"$log" 2>&1 || fail "the sample register could not be made"
cp "$original" "$documents/in.clt"

start_program() {  # through the Start-menu entry, as a user starts it
  if [ "$code_page" = CP1251 ]; then
    LC_ALL="$locale" timeout 600 "$wine" start \
      'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Реестрон.lnk' >>"$log" 2>&1 &
  else
    # wine's `start` does not find a Cyrillic name on a system whose code page has no Cyrillic:
    # the installed program is started directly, in the folder the entry names (checked above).
    (cd "$documents" && LC_ALL="$locale" exec timeout 600 "$wine" "$program_dir/reestron.exe") \
      >>"$log" 2>&1 &
  fi
  pids+=($!)
}

# ---- The main window and its rows: the details dialog of each row names its enterprise.
step "the main window and its rows"
start_program
main="$(find_window '^Реестрон 1\.0$' 60)" || fail "the main window did not open"
sleep 2
shoot windows-main "$main"
main_height="$(xdo getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p')"
# The main window's buttons, as it lays them out: on the panel along its bottom edge, 42 pixels
# high, 8 down from its top and 25 high; across, the add, details and delete buttons' centres.
button_y=$((main_height - 42 + 8 + 12))
add_x=$((17 + 72)) details_x=$((169 + 75)) delete_x=$((329 + 75))

# Opens the details of the current row with the details button and sets `title` to the
# dialog's; Escape closes it, and the details button keeps the keyboard. WHAT names the row.
show_details() {
  local details
  click "$main" "$details_x" "$button_y"
  details="$(find_window '^Информация о предприятии - ')" || fail "$1: no details"
  take_keys "$details"
  title="$(title_of "$details")"
  keys Escape
  gone '^Информация о предприятии - ' || fail "$1: the details dialog did not close"
}
# The names as the register holds them, its Windows-1251 bytes.
mapfile -t names < <("$sample_register" "$original" names)
[ ${#names[@]} -ge 3 ] || fail "the register has too few enterprises for the run"
for ((row = 0; row < ${#names[@]}; row++)); do
  if ((row > 0)); then
    # From the details button back to the table, then one row down.
    keys shift+Tab shift+Tab Down
  fi
  show_details "row $((row + 1))"
  expected="Информация о предприятии - $(as_shown "${names[$row]}")"
  [ "$title" = "$expected" ] || fail "row $((row + 1)) shows \"$title\", not \"$expected\""
done
step "${#names[@]} rows, each with its enterprise's name"

# ---- An addition through the dialog: Latin texts typed, the drop-downs left at their first
# choices, a partner count.
texts=("Ivanov Ivan Ivanovich" "4510 123456" "770123456789" "304770000123456" "Bolts M8"
  "GOST 7798-70" "Fasteners")
# Adds an enterprise named NAME through the add dialog of the main window WINDOW, with the texts
# above; SHOT, when given, names the dialog's screenshot. The command named by before_adding,
# when set, runs just before the add button is pressed.
before_adding=
add_through() {  # WINDOW NAME [SHOT]
  local add
  click "$1" "$add_x" "$button_y"
  add="$(find_window '^Добавить предприятие$')" || fail "the add dialog did not open"
  sleep 1
  click "$add" $((16 + 83 + 60)) $((8 + 28 + 10))  # the first field: the owner's full name
  for text in "${texts[@]}"; do
    type_text "$text"
    keys Tab
  done
  keys Tab Tab Tab  # the three drop-downs keep their choices
  keys ctrl+a
  type_text "3"
  keys Tab Tab  # past the add button to the enterprise's name, the last field
  type_text "$2"
  [ -z "${3:-}" ] || shoot "$3" "$add"
  [ -z "$before_adding" ] || "$before_adding"
  keys shift+Tab space
  gone '^Добавить предприятие$' || fail "the add dialog did not close"
}

# The register it must be, made by the project's own tool from the texts as the program keeps
# them: in the system's code page, where 1252 has neither the Cyrillic letters nor look-alikes
# of them, so each is "?".
kept() {
  if [ "$code_page" = CP1251 ]; then
    printf '%s' "$1"
  else
    printf '%s' "$1" | LC_ALL=C.UTF-8 sed 's/[^ -~]/?/g'
  fi
}
expect_added() {  # NAME: the expected register gains the enterprise add_through made
  "$sample_register" "$expected" add "${texts[@]}" "$(kept "Частная")" "$1" \
    "$(kept "НЕФТЕПЕРЕРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ")" "$(kept "Низкая")" 3 >>"$log" 2>&1 ||
    fail "the expected register could not be made"
}

step "adding an enterprise"
add_through "$main" "Smoke Test Works" windows-add
expected="$work/expected.clt"
cp "$original" "$expected"
expect_added "Smoke Test Works"
expect_register "in.clt after the addition differs from the register with the new record"
step "in.clt holds the new record, byte for byte"

# ---- A deletion, confirmed: the second row.
step "deleting the second enterprise"
# The details button takes the keyboard; from there back to the table, to its first row, one
# down.
show_details "the current row"
keys shift+Tab shift+Tab ctrl+Home Down
show_details "the second row"
[ "$title" = "Информация о предприятии - $(as_shown "${names[1]}")" ] ||
  fail "the second row is not current before the deletion: \"$title\""
click "$main" "$delete_x" "$button_y"
question="$(find_window '^Information$')" || fail "no question before the deletion"
shoot windows-delete "$question"
take_keys "$question"
keys Return
gone '^Information$' || fail "the question did not close"
"$sample_register" "$expected" delete 1 >>"$log" 2>&1 ||
  fail "the expected register could not be made"
expect_register "in.clt after the deletion differs from the register without the second enterprise"
step "in.clt is the register without it, byte for byte"

# ---- A second copy on the same register: it writes as well, and the first follows it.
# A Linux program holds the register's lock, the byte-range lock far past the file's end that every
# copy takes for a change, while the second copy adds: the addition waits for it, then is made.
holder_report="$work/holder"
hold_lock() {
  rm -f "$holder_report" "$holder_report.held"
  # The lock taken through the program's own file layer, held for 6 s; then the register's size
  # as it was at the last moment of the hold.
  "$sample_register" "$documents/in.clt" hold-lock 6 "$holder_report" >>"$log" 2>&1 &
  holder=$!
  held() { [ -e "$holder_report.held" ]; }
  wait_until 10 held || fail "the Linux program could not lock the register"
}
step "a second copy on the same register"
main_ids="$(xdo search --onlyvisible --name '^Реестрон 1\.0$' | sort)"
start_program
new_main() {  # the main window that was not there before the second copy started
  second="$(xdo search --onlyvisible --name '^Реестрон 1\.0$' | sort | comm -13 <(echo "$main_ids") - |
    head -n1)"
  [ -n "$second" ]
}
wait_until 60 new_main || fail "the second copy's main window did not open"
sleep 2
shown '^Reestron$' && fail "the second copy showed a notice: \"$(title_of "$(visible '^Reestron$')")\""
size_before="$(stat -c %s "$documents/in.clt")"
before_adding=hold_lock
add_through "$second" "Second Copy Works"
before_adding=""
wait "$holder" || fail "the Linux program holding the register's lock failed"
[ "$(cat "$holder_report")" = "$size_before" ] ||
  fail "the Windows copy wrote the register while a Linux program held its lock"
expect_added "Second Copy Works"
expect_register "in.clt after the second copy's addition differs from the register expected"
step "the second copy waited for a Linux program's lock, then added its enterprise, byte for byte"

# The first copy's table follows the file (the window tests check its rows; here, its picture).
shoot windows-second-copy "$main"
before="$work/before-uninstall.clt"
cp "$documents/in.clt" "$before"

# The copies are ended so, and waited for quietly: bash would say each was killed.
{
  "$wineserver" -k || true
  for pid in "${pids[@]}"; do wait "$pid" || true; done
} >/dev/null 2>&1
sleep 1

# ---- The uninstaller: the program goes, the register stays.
step "uninstalling silently"
on_wine 300 'C:\Program Files\Реестрон\uninstall.exe' /S || fail "the uninstaller failed"
# It runs a copy of itself from the temporary folder and returns at once.
uninstalled() { [ ! -e "$program_dir/reestron.exe" ] && [ ! -e "$shortcut" ]; }
wait_until 30 uninstalled || true
[ ! -e "$program_dir/reestron.exe" ] || fail "the uninstaller left reestron.exe"
[ ! -e "$shortcut" ] || fail "the uninstaller left the Start-menu entry"
cmp "$before" "$documents/in.clt" >>"$log" 2>&1 || fail "the uninstaller changed or removed in.clt"
step "the program removed, in.clt kept"
# The prefix, some 700 MB, is kept only when the run fails, to look into.
{ cleanup; } >/dev/null 2>&1
rm -rf "$WINEPREFIX"
echo "   $locale: smoke run passed"
