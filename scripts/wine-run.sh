#!/usr/bin/env bash
# Runs a Windows program under wine64 as the core tests expect it: a Russian system, so that the
# ANSI code page is Windows-1251 (REESTRON_WINE_LOCALE names another), and a wine prefix of its
# own (WINEPREFIX, by default ~/.cache/reestron-wine), made on the first run, which takes half a
# minute.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
wine_environment "${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/reestron-wine}"
unset DISPLAY WAYLAND_DISPLAY
# Wine takes its locale from LC_ALL even where the C library has no such locale.
exec env LC_ALL="${REESTRON_WINE_LOCALE:-ru_RU.UTF-8}" "$wine" "$@"
