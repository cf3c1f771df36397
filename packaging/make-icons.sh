#!/usr/bin/env bash
# Renders the logo's SVG into the PNG sizes of the hicolor theme, next to it in
# packaging/icons/NxN/. Run it again after changing the SVG and commit the PNGs.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" ledger-translate.svg -o "${size}x${size}/ledger-translate.png"
done
