#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the sample pictures and message in examples/ (reproducible: fixed seeds).
# carrier.png was never a JPEG: the pixels of a picture decompressed from one betray any hide,
# and `velmoor hide` refuses carrier.jpg for that reason, which the demonstration shows.
set -euo pipefail
cd "$(dirname "$0")/../examples"
IM=/usr/bin/convert
$IM -seed 2026 -size 640x480 plasma:steelblue-khaki -blur 0x1 -quality 92 carrier.jpg
$IM -seed 2026 -size 400x300 plasma:steelblue-khaki -blur 0x1 -depth 8 -strip \
  -define png:exclude-chunks=date,time carrier.png
$IM -seed 1971 -size 320x320 plasma:firebrick-gold -quality 90 key.jpg
$IM -seed 7 -size 320x320 plasma:navy-olive -quality 90 other-key.jpg
cat > message.txt <<'TXT'
Meet me by the old mill at half past nine.
Bring the map; leave the lantern.
TXT
