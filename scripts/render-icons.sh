#!/usr/bin/env bash
# Renders the program's icon, packaging/icons/reestron.svg, into the pictures committed beside it:
# PNGs for the desktop's icon theme and the .ico of the Windows build. Run it after changing the
# SVG; it needs librsvg2-bin and imagemagick.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
say_stops
top="$(cd "$(dirname "$0")/.." && pwd)"
svg="$top/packaging/icons/reestron.svg"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$top/packaging/icons/reestron-$size.png"
done
ico_parts=()
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/$size.png"
  ico_parts+=("$work/$size.png")
done
convert "${ico_parts[@]}" "$top/packaging/windows/reestron.ico"
