#!/usr/bin/env bash
# Runs a Windows program under wine64 as the core tests expect it: a Russian system, so that the
# ANSI code page is Windows-1251 (REESTRON_WINE_LOCALE names another), and a wine prefix of its
# own (WINEPREFIX, by default ~/.cache/reestron-wine), made on the first run, which takes half a
# minute.
set -euo pipefail
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine || true)"
if [ -z "$wine" ]; then
  echo "wine64 is not installed (apt-get install wine64)" >&2
  exit 1
fi
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/reestron-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: the tests need neither, and wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$(dirname "$WINEPREFIX")"
# Wine takes its locale from LC_ALL even where the C library has no such locale.
exec env LC_ALL="${REESTRON_WINE_LOCALE:-ru_RU.UTF-8}" "$wine" "$@"
