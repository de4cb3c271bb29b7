#!/usr/bin/env bash
# The main job: the desktop application when a display is there, else a command-line demonstration.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/ui/velmoor-gui" ]; then
  cd res && exec "../$build/ui/velmoor-gui"
fi
exec bash scripts/demo.sh "$build"
