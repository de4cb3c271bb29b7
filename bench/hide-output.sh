#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a 4000x3000 PNG hide pays for its printed lines and for ±1 writing, in wall time:
#   default output (the written picture's RS line included) against -q, both with ±1 writing;
#   ±1 writing against --embed replacement, both with -q.
# Runs are interleaved and the best of REPEAT kept, so a busy moment hits both sides alike.
#   bench/hide-output.sh [VELMOOR]        # default: build/cli/velmoor
# Needs python3-skimage (the photograph) and python3-pil; prints a Markdown table.
set -euo pipefail

cd "$(dirname "$0")/.."
VELMOOR="${1:-build/cli/velmoor}"
REPEAT="${REPEAT:-7}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A photograph tiled to 4000x3000 with a little noise, so that no tile repeats another exactly.
/usr/bin/python3 - "$WORK" <<'EOF'
import sys
import numpy as np
from PIL import Image
from skimage import data
work = sys.argv[1]
tiles = np.tile(data.astronaut(), (6, 8, 1))[:3000, :4000].astype(np.int16)
noise = np.random.default_rng(1).integers(-2, 3, tiles.shape)
Image.fromarray(np.clip(tiles + noise, 0, 255).astype(np.uint8)).save(work + "/carrier.png")
Image.fromarray(data.coffee()).save(work + "/key.png")
open(work + "/message.bin", "wb").write(np.random.default_rng(2).bytes(1 << 20))
EOF

best() { sort -n | head -1; }
run() {  # prints the wall time of one hide with the given extra arguments
  local start end
  start=$(date +%s.%N)
  "$VELMOOR" hide -c "$WORK/carrier.png" -k "$WORK/key.png" -m "$WORK/message.bin" \
    -o "$WORK/out.png" --force "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

: > "$WORK/default"; : > "$WORK/quiet"; : > "$WORK/replacement"
for _ in $(seq "$REPEAT"); do
  run >> "$WORK/default"
  run -q >> "$WORK/quiet"
  run -q --embed replacement >> "$WORK/replacement"
done
default=$(best < "$WORK/default")
quiet=$(best < "$WORK/quiet")
replacement=$(best < "$WORK/replacement")
echo "| 4000x3000 PNG, 1 MiB message, best of $REPEAT | seconds | against |"
echo "|---|---|---|"
echo "| hide, ±1 writing, -q | $quiet | |"
echo "| hide, ±1 writing, default output | $default | $(echo "scale=3; $default / $quiet" | bc) x -q |"
echo "| hide, replacement, -q | $replacement | ±1 costs $(echo "scale=3; ($quiet - $replacement) / $replacement * 100" | bc) % |"
