#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A 100 KB hide into a 12-Mpx JPEG (4000x3000, quality 95, 4:2:0), one run side by side:
#   velmoor hide (the jpeg layout, with J-UNIWARD's costs and with UERD's), its extraction, and
#   info and analyse on the clean photograph, against steghide embed and extract of the same
#   payload into the same JPEG. Wall time, CPU time (user + system) and peak memory, from
#   GNU time. On a shared machine the CPU time is the fairer figure.
#   bench/jpeg-hide.sh [VELMOOR]        # default: build/cli/velmoor
# At quality 90 the photograph has 3.7 M nonzero AC coefficients, room for 93 KB at the most the
# layout takes (0.2 bits per one): quality 95 makes room for 100 KB.
# Needs python3-skimage and python3-pil (the photograph), steghide and time; prints a table.
set -euo pipefail

cd "$(dirname "$0")/.."
VELMOOR="$(realpath "${1:-build/cli/velmoor}")"
PAYLOAD="${PAYLOAD:-102400}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A photograph tiled to 4000x3000 with a little noise, so that no tile repeats another exactly.
/usr/bin/python3 - "$WORK" "$PAYLOAD" <<'PY'
import sys
import numpy as np
from PIL import Image
from skimage import data
work, payload = sys.argv[1], int(sys.argv[2])
tiles = np.tile(data.astronaut(), (6, 8, 1))[:3000, :4000].astype(np.int16)
noise = np.random.default_rng(1).integers(-2, 3, tiles.shape)
Image.fromarray(np.clip(tiles + noise, 0, 255).astype(np.uint8)).save(
    work + "/carrier.jpg", quality=95, subsampling=2)
Image.fromarray(data.coffee()).save(work + "/key.png")
open(work + "/message.bin", "wb").write(np.random.default_rng(2).bytes(payload))
PY
cd "$WORK"
printf 'pass\n' > pw

# Runs a command under GNU time and prints one table row: wall s, CPU s, peak MB.
measure() {
  local name="$1"
  shift
  /usr/bin/time -f '%e %U %S %M' -o time.txt "$@" > /dev/null 2>&1 || {
    echo "| $name | failed | | |"
    return
  }
  read -r wall user system peak < time.txt
  printf '| %s | %.2f | %.2f | %.0f |\n' "$name" "$wall" "$(echo "$user + $system" | bc)" \
    "$(echo "$peak / 1024" | bc)"
}

"$VELMOOR" info carrier.jpg | grep '^jpeg:'
echo
echo "| run ($PAYLOAD bytes, 12 Mpx JPEG) | wall s | CPU s | peak MB |"
echo "|---|---|---|---|"
measure "velmoor hide (jpeg layout)" "$VELMOOR" hide -c carrier.jpg -k key.png -m message.bin \
  -o hidden.jpg -q -f
measure "velmoor hide --jpeg-costs uerd" "$VELMOOR" hide -c carrier.jpg -k key.png \
  -m message.bin -o hidden-uerd.jpg -q -f --jpeg-costs uerd
measure "velmoor extract" "$VELMOOR" extract -i hidden.jpg -k key.png -o back -q -f
# "No hidden file" is the answer looked for here, exit status 1.
measure "velmoor info, clean photograph" "$VELMOOR" info carrier.jpg -q
measure "velmoor analyse, clean photograph" "$VELMOOR" analyse carrier.jpg
measure "velmoor info -k, clean photograph" sh -c "'$VELMOOR' info carrier.jpg -k key.png -q || true"
measure "steghide embed" steghide embed -cf carrier.jpg -ef message.bin -sf steghide.jpg \
  -p pass -q -f
measure "steghide extract" steghide extract -sf steghide.jpg -xf steghide-back.bin -p pass -q -f
cmp -s back/message.bin message.bin && echo "velmoor: extracted file identical"
if [ -f steghide-back.bin ] && cmp -s steghide-back.bin message.bin; then
  echo "steghide: extracted file identical"
fi
