#!/usr/bin/env bash
# Renders data/icons/morvane.svg into the PNG sizes that are committed beside
# it (the build needs no SVG renderer). Run after changing the SVG; needs
# rsvg-convert (apt install --no-install-recommends librsvg2-bin).
set -euo pipefail
icons="$(cd "$(dirname "${BASH_SOURCE[0]}")/../data/icons" && pwd)"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$icons/morvane.svg" -o "$icons/morvane-$size.png"
done
