#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job: the desktop application when a display is there, else a command-line demonstration.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
gui="$(realpath -m "$build")/ui/velmoor-gui"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$gui" ]; then
  # Started from res/, where the pictures and the help file lie, as the desktop entry would find
  # them in the installed data folder.
  cd res && exec "$gui"
fi
exec bash scripts/demo.sh "$build"
