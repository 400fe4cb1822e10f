#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch root and checks what
# it installs: exactly the program, its menu entry and its icons; a menu entry that is valid and
# names the installed program and icon; icons of the sizes their folders say; a program whose
# libraries all resolve; and a control file that depends on the Qt libraries, Qt's Russian
# translation and the windows' font.
# Usage: check_deb_package.sh CPACK BUILD_DIR
set -uo pipefail
cpack="$1"
build="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: expected one .deb, found: ${debs[*]}" >&2
  exit 1
fi
deb="${debs[0]}"
root="$scratch/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb cannot unpack $deb" >&2; exit 1; }

# Exactly these files, nothing of the tests or the build.
expected="usr/bin/reestron
usr/share/applications/reestron.desktop
usr/share/icons/hicolor/256x256/apps/reestron.png
usr/share/icons/hicolor/48x48/apps/reestron.png
usr/share/icons/hicolor/scalable/apps/reestron.svg"
actual="$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  fail "the package holds other files than expected:"
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2
fi

program="$root/usr/bin/reestron"
[ -x "$program" ] || fail "usr/bin/reestron is not an executable file"
if missing="$(ldd "$program" 2>&1 | grep 'not found')"; then
  fail "libraries of the program not found: $missing"
fi

entry="$root/usr/share/applications/reestron.desktop"
if ! desktop-file-validate "$entry" >&2; then
  fail "the menu entry is not valid"
fi
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no installed program"
icon="$(sed -n 's/^Icon=//p' "$entry")"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon names no installed icon"

for size in 48 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/reestron.png"
  description="$(file -b "$png" 2>/dev/null)"
  case "$description" in
    "PNG image data, $size x $size,"*) ;;
    *) fail "the ${size}x${size} icon is: $description" ;;
  esac
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = reestron ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
for library in libqt6widgets6 libqt6gui6 libqt6core6 fonts-paratype qt6-translations-l10n; do
  grep -q "\b$library\b" <<<"$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done

if [ "$status" -eq 0 ]; then
  echo "$(basename "$deb"): contents, menu entry, icons and dependencies as expected"
fi
exit "$status"
