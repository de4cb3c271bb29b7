#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The adaptive layout's whole runs at 12 Mpx, two builds side by side: 1 MB hidden in a
# 4000x3000 PNG with --layout classic and with the adaptive layout, that
# hide extracted, a clean picture and a wrong key picture answered "no hidden file". Each run
# under GNU time (CPU = user + system, wall, peak resident set); the builds alternate run by run
# so that a busy moment hits both alike, and the machine's load is printed with the table.
#   bench/adaptive-speed.sh BEFORE_VELMOOR [AFTER_VELMOOR]   # default after: build/cli/velmoor
# The carrier: CARRIER=tiled (default; one photograph tiled, whose repeats the PNG writer finds
# and deflates on one core) or CARRIER=mosaic (rows of different photographs of
# bench/photographs.py, which the writer deflates as it would a photograph, on both cores).
# Needs python3-pil, GNU time and bc (and the photographs' packages for the mosaic); prints a
# Markdown table.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BEFORE_VELMOOR [AFTER_VELMOOR]" >&2
  exit 2
fi
# Both programs named from where the script was called, before it moves to the source tree.
BEFORE=$(realpath "$1")
AFTER=$(realpath "${2:-$(dirname "$0")/../build/cli/velmoor}")
cd "$(dirname "$0")/.."
CARRIER=${CARRIER:-tiled}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

/usr/bin/python3 - "$WORK" "$CARRIER" <<'EOF'
import os
import sys
from PIL import Image
sys.path.insert(0, "bench")
work, kind = sys.argv[1], sys.argv[2]
carrier = Image.new("RGB", (4000, 3000))
if kind == "tiled":
    tile = Image.open("tests/fixtures/photos/coffee.png").convert("RGB")
    for y in range(0, 3000, tile.height):
        for x in range(0, 4000, tile.width):
            carrier.paste(tile, (x, y))
elif kind == "mosaic":
    # Rows of different never-JPEG photographs, each at most 500 pixels high: no tile repeats
    # for the PNG writer to find, as in a real photograph.
    import photographs
    names = sorted(photographs.PHOTOGRAPHS)
    k = 0
    for y in range(0, 3000, 500):
        x = 0
        while x < 4000:
            photo = Image.open(photographs.never_jpeg(names[k % len(names)])).convert("RGB")
            k += 1
            if photo.height > 500:
                photo = photo.resize((photo.width * 500 // photo.height, 500), Image.BOX)
            carrier.paste(photo, (x, y))
            x += photo.width
else:
    sys.exit(f"CARRIER is tiled or mosaic, not {kind}")
carrier.save(os.path.join(work, "carrier.png"))
with open(os.path.join(work, "message.bin"), "wb") as f:
    f.write(os.urandom(1 << 20))
EOF
KEY=tests/fixtures/photos/astronaut.png
OTHER_KEY=tests/fixtures/photos/rocket.png

measure() {  # measure NAME CMD...: prints "NAME cpu wall peak_mb"; the command may refuse
  local name=$1
  shift
  /usr/bin/time -f "%U %S %e %M" -o "$WORK/time.txt" "$@" > /dev/null 2>&1 || true
  read -r user system wall kb < <(tail -n 1 "$WORK/time.txt")  # after any exit-status line
  echo "$name $(echo "$user + $system" | bc) $wall $((kb / 1024))"
}

runs() {  # runs VELMOOR TAG
  local v=$1 tag=$2
  rm -rf "$WORK/classic.png" "$WORK/adaptive.png" "$WORK/out"
  measure "$tag classic-hide" "$v" hide -c "$WORK/carrier.png" -k "$KEY" -m "$WORK/message.bin" \
    -o "$WORK/classic.png" -q --layout classic
  measure "$tag adaptive-hide" "$v" hide -c "$WORK/carrier.png" -k "$KEY" \
    -m "$WORK/message.bin" -o "$WORK/adaptive.png" -q
  measure "$tag adaptive-extract" "$v" extract -i "$WORK/adaptive.png" -k "$KEY" -o "$WORK/out" -q
  cmp -s "$WORK/out/message.bin" "$WORK/message.bin" || echo "$tag: extraction differs" >&2
  measure "$tag clean-picture" "$v" extract -i "$WORK/carrier.png" -k "$KEY" -o "$WORK/none" -q
  measure "$tag other-key" "$v" extract -i "$WORK/adaptive.png" -k "$OTHER_KEY" -o "$WORK/none" -q
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
{
  runs "$BEFORE" before
  runs "$AFTER" after
  runs "$BEFORE" before
  runs "$AFTER" after
} > "$WORK/results.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| 4000 x 3000 PNG ($CARRIER), 1 MB | before: CPU s, wall s, peak MB | after: CPU s, wall s, peak MB |"
echo "|---|---|---|"
for step in classic-hide adaptive-hide adaptive-extract clean-picture other-key; do
  cell() {
    grep "^$1 $step " "$WORK/results.txt" | awk '{printf "%s%s, %s, %s", sep, $3, $4, $5; sep=" / "}'
  }
  echo "| $step | $(cell before) | $(cell after) |"
done
