#!/usr/bin/env bash
# Runs a Windows program under wine64 as the core tests expect it: a Russian system, so that the
# ANSI code page is Windows-1251 (REESTRON_WINE_LOCALE names another), and a wine prefix of its
# own (WINEPREFIX, by default ~/.cache/reestron-wine), made on the first run, which takes half a
# minute. The prefix has a second drive, R:, that shows the users' folders (C:\users, where the
# tests' temporary folders are), as a drive mapped to a share or made by `subst` shows a folder
# that has a name on another drive too.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
say_stops
wine_environment "${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/reestron-wine}"
unset DISPLAY WAYLAND_DISPLAY
locale="${REESTRON_WINE_LOCALE:-ru_RU.UTF-8}"
# Wine takes its code pages from LC_ALL even where the C library has no such locale, but names
# files in the locale's character set (see make_locale): a locale the system lacks is made once
# beside the wine prefix, unless the caller gives its own LOCPATH.
if [ -z "${LOCPATH:-}" ] && ! locale -a 2>/dev/null | grep -qix "${locale%%.*}.utf-\?8"; then
  export LOCPATH="$WINEPREFIX-locales"
  make_locale "$LOCPATH" "$locale" >/dev/null 2>&1 || true
fi
if [ ! -d "$WINEPREFIX/dosdevices" ]; then
  env LC_ALL="$locale" "$wine" wineboot --init >/dev/null 2>&1 || true
fi
[ -e "$WINEPREFIX/dosdevices/r:" ] || ln -sfn ../drive_c/users "$WINEPREFIX/dosdevices/r:"
exec env LC_ALL="$locale" "$wine" "$@"
