#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A command-line demonstration on the sample pictures: hide a message, extract it again, and
# show that another key picture is refused, and so is a carrier that was once a JPEG.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
velmoor="$PWD/$build/cli/velmoor"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step() { printf '\n== %s\n$ %s\n' "$1" "${*:2}"; "${@:2}"; }

step "The carrier picture (never a JPEG)" "$velmoor" info examples/carrier.png
step "The key picture" "$velmoor" key-check examples/key.jpg
step "Hide examples/message.txt (saved as PNG)" \
  "$velmoor" hide -c examples/carrier.png -k examples/key.jpg -m examples/message.txt -o "$work/hidden.png"
step "Extract it with the same key picture" \
  "$velmoor" extract -i "$work/hidden.png" -k examples/key.jpg -o "$work/recovered"
printf '\n== The recovered file\n'
cat "$work/recovered.txt"
cmp examples/message.txt "$work/recovered.txt" && echo "(identical to examples/message.txt)"
printf '\n== Another key picture is refused\n'
"$velmoor" extract -i "$work/hidden.png" -k examples/other-key.jpg -o "$work/wrong" \
  || echo "(exit code $?: nothing was written)"
printf '\n== A JPEG carrier is refused: its changed pixels would betray the hide\n'
"$velmoor" hide -c examples/carrier.jpg -k examples/key.jpg -m examples/message.txt \
  -o "$work/from-jpeg.png" || echo "(exit code $?: nothing was written)"
