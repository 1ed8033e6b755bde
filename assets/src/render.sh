#!/bin/sh
# Regenerates the raster pictures in assets/ from the SVG sources in this folder.
# Needs rsvg-convert (librsvg2-bin), ImageMagick (convert) and the Inter font (fonts-inter-variable).
# The outputs are committed; the build does not run this script.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Wordmark, drawn at 2x for HiDPI (shown at 40 and 34 logical pixels high).
rsvg-convert -h 80 "$here/logo.svg" -o "$out/logo-title-40.png"
rsvg-convert -h 68 "$here/logo.svg" -o "$out/logo-title-34.png"

# Monochrome tray icon, 64x64. tray_iconTemplate-symbolic.svg beside it is
# the same mark as one even-odd outline, without mask, for panels that colour
# symbolic icons; it is kept by hand.
rsvg-convert -w 64 -h 64 "$here/tray_icon.svg" -o "$out/tray_iconTemplate.png"

# Sign-in artwork, 1200x1600 JPEG.
rsvg-convert -w 1200 -h 1600 "$here/login.svg" -o "$tmp/login.png"
convert "$tmp/login.png" -strip -interlace Plane -sampling-factor 4:2:0 -quality 80 "$out/login.jpg"
