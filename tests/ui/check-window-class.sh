#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry's StartupWMClass is the class velmoor-gui's window has on an X display, so
# that docks group the window under the entry.
#   check-window-class.sh VELMOOR-GUI DESKTOP-ENTRY   (run inside xvfb-run)
set -euo pipefail
gui=$1
entry=$2
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wanted" ] || { echo "FAIL: $entry has no StartupWMClass"; exit 1; }

QT_QPA_PLATFORM=xcb "$gui" &
trap 'kill $! 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  for window in $(xwininfo -root -children | grep -o '^ *0x[0-9a-f]*'); do
    # WM_CLASS(STRING) = "instance", "class"
    class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
    if [ -n "$class" ]; then
      [ "$class" = "$wanted" ] && { echo "window class ok: $class"; exit 0; }
      echo "FAIL: the window's class is $class, the entry says $wanted"; exit 1
    fi
  done
  sleep 0.2
done
echo "FAIL: no window appeared"; exit 1
