#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the desktop application's pictures and icons into res/: gradients, shapes and text only,
# so they can be made again from this script. Needs ImageMagick 6, rsvg-convert and the DejaVu
# fonts (bash scripts/install-deps.sh --artwork).
set -euo pipefail
cd "$(dirname "$0")/../res"
# The real ImageMagick: /usr/local/bin may hold a stand-in of the same name.
IM=${IM:-/usr/bin/convert}
SERIF_BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
SERIF=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
SANS=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
JPEG=(-strip -quality 90 -sampling-factor 1x1)

# A row of coloured squares, the picture's pixels seen up close: width, height, x, y, size, count.
pixel_row() {
  local x=$3 y=$4 size=$5 count=$6 draw="" i
  local colours=('#e4572e' '#f3a712' '#a8c686' '#669bbc' '#29335c' '#db2b39' '#f0cea0' '#7fb7be')
  for ((i = 0; i < count; i++)); do
    draw+="fill ${colours[i % 8]} rectangle $((x + i * (size + 4))),$y $((x + i * (size + 4) + size)),$((y + size)) "
  done
  printf '%s' "$draw"
}

# A key: ring, shaft and two teeth, drawn at (x, y) with scale s.
key_shape() {
  local x=$1 y=$2 s=$3
  printf 'fill none stroke #f6c453 stroke-width %d circle %d,%d %d,%d ' \
    $((3 * s)) $((x + 10 * s)) $((y + 10 * s)) $((x + 10 * s)) $((y + 3 * s))
  printf 'stroke none fill #f6c453 rectangle %d,%d %d,%d ' \
    $((x + 17 * s)) $((y + 8 * s)) $((x + 44 * s)) $((y + 12 * s))
  printf 'rectangle %d,%d %d,%d rectangle %d,%d %d,%d ' \
    $((x + 34 * s)) $((y + 12 * s)) $((x + 37 * s)) $((y + 18 * s)) \
    $((x + 40 * s)) $((y + 12 * s)) $((x + 44 * s)) $((y + 16 * s))
}

# Application icon: a framed landscape with a key in front of it, drawn on a 256-unit square.
# An argument of 1 widens the lines so that the 16 and 32 pixel sizes stay legible.
icon_svg() {
  local bold=$1
  local frame=$((10 + 8 * bold)) ring=$((9 + 6 * bold)) shaft=$((12 + 6 * bold))
  cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <title>Velmoor</title>
  <defs>
    <linearGradient id="night" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#1d4e89"/>
      <stop offset="1" stop-color="#0b2545"/>
    </linearGradient>
  </defs>
  <rect width="256" height="256" rx="40" fill="url(#night)"/>
  <rect x="30" y="40" width="196" height="160" rx="14" fill="none" stroke="#f4f1de" stroke-width="$frame"/>
  <polygon points="36,194 96,110 140,160 176,124 220,194" fill="#3d7a5a"/>
  <circle cx="180" cy="82" r="18" fill="#f2cc8f"/>
  <circle cx="90" cy="200" r="21" fill="none" stroke="#f6c453" stroke-width="$ring"/>
  <g fill="#f6c453">
    <rect x="$((111 + 3 * bold))" y="$((200 - shaft / 2))" width="81" height="$shaft"/>
    <rect x="162" y="$((200 + shaft / 2))" width="$((9 + 4 * bold))" height="18"/>
    <rect x="180" y="$((200 + shaft / 2))" width="12" height="12"/>
  </g>
</svg>
EOF
}

# The icon in the layout of the hicolor theme: the drawing itself as the scalable icon, and
# pictures of it at the sizes desktops ask for.
ICON_ID=org.velmoor.velmoor
SCALABLE=icons/hicolor/scalable/apps/$ICON_ID.svg
mkdir -p "$(dirname "$SCALABLE")"
icon_svg 0 >"$SCALABLE"
BOLD_SVG=$(mktemp --suffix=.svg)
trap 'rm -f "$BOLD_SVG"' EXIT
icon_svg 1 >"$BOLD_SVG"
for size in 16 32 48 128 256; do
  drawing=$SCALABLE
  [ "$size" -le 32 ] && drawing=$BOLD_SVG
  out=icons/hicolor/${size}x${size}/apps/$ICON_ID.png
  mkdir -p "$(dirname "$out")"
  rsvg-convert -w "$size" -h "$size" "$drawing" | $IM png:- -strip "$out"
done

# Main window, left: dusk over the moor, the name and what it does.
$IM -size 720x784 gradient:'#f4a261-#264653' \
  -fill '#fefae0' -draw 'circle 540,170 540,220' \
  -fill '#2a9d8f' -draw 'polygon 0,560 160,470 330,540 520,440 720,520 720,784 0,784' \
  -fill '#1b4332' -draw 'polygon 0,640 210,570 420,650 600,590 720,630 720,784 0,784' \
  -draw "$(pixel_row 720 784 60 700 30 8)" \
  -font "$SERIF_BOLD" -pointsize 86 -fill '#fefae0' -annotate +60+300 'VELMOOR' \
  -font "$SERIF" -pointsize 30 -fill '#fefae0' -annotate +64+350 'a file, hidden in a picture' \
  "${JPEG[@]}" velmoor31.jpg

# Main window, upper right: picture plus key gives the hidden file.
$IM -size 608x376 gradient:'#0b2545-#13315c' \
  -fill '#8da9c4' -draw 'roundrectangle 40,60 220,220 12,12' \
  -fill '#3d7a5a' -draw 'polygon 48,212 100,140 140,180 170,150 212,212' \
  -fill '#f2cc8f' -draw 'circle 175,100 175,116' \
  -font "$SANS" -pointsize 64 -fill '#eef4ed' -annotate +245+165 '+' \
  -draw "$(key_shape 300 110 4)" \
  -draw "$(pixel_row 608 376 40 270 22 12)" \
  -font "$SERIF" -pointsize 30 -fill '#eef4ed' -annotate +40+345 'Any picture can be your key' \
  "${JPEG[@]}" sidepanel11.jpg

# Banner of the hide dialog.
$IM -size 1490x184 gradient:'#2a9d8f-#264653' -rotate 90 -resize '1490x184!' \
  -draw "$(pixel_row 1490 184 1010 36 34 10)" \
  -draw "$(key_shape 1090 100 3)" \
  -font "$SERIF_BOLD" -pointsize 60 -fill '#fefae0' -annotate +50+95 'Hide a file' \
  -font "$SERIF" -pointsize 30 -fill '#fefae0' -annotate +54+145 'original picture, key picture, message file' \
  "${JPEG[@]}" hide31.jpg

# Banner of the extract dialog.
$IM -size 1490x184 gradient:'#e76f51-#6d3b47' -rotate 90 -resize '1490x184!' \
  -draw "$(pixel_row 1490 184 1010 36 34 10)" \
  -draw "$(key_shape 1090 100 3)" \
  -font "$SERIF_BOLD" -pointsize 60 -fill '#fefae0' -annotate +50+95 'Take the file back' \
  -font "$SERIF" -pointsize 30 -fill '#fefae0' -annotate +54+145 'steganographed picture, the same key picture' \
  "${JPEG[@]}" unhide51.jpg
