#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# velmoor-gui answers help, version and wrong usage on the terminal where there is no display,
# and without any display, or with one that cannot be opened, says so and names velmoor.
set -euo pipefail
gui=$1
version=$2
failures=0
# arguments | exit status | a line of standard output | all of standard error
while IFS='|' read -r arguments status out err; do
  read -ra words <<<"$arguments"
  got=0
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR \
           "$gui" "${words[@]}" 2>stderr.txt) || got=$?
  complaint=$(<stderr.txt)
  if [ "$got" != "$status" ] || ! grep -qF -- "$out" <<<"$said" || [ "$complaint" != "$err" ]; then
    echo "FAIL: velmoor-gui $arguments: exit $got, said: $said$complaint"
    failures=$((failures + 1))
  fi
done <<TABLE
--help|0|[picture]|
--help-all|0|--platform|
--version|0|velmoor-gui $version|
-style fusion -v|0|velmoor-gui $version|
--bogus|1||velmoor-gui: Unknown option 'bogus'.
--version --bogus|1||velmoor-gui: Unknown option 'bogus'.
|1||velmoor-gui: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set); on a terminal, use velmoor (velmoor --help tells how)
picture.png|1||velmoor-gui: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set); on a terminal, use velmoor (velmoor --help tells how)
TABLE
# A display that is named but not there: the same advice, not an abort.
got=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4093 "$gui" 2>stderr.txt >/dev/null || got=$?
if [ "$got" != 1 ] ||
   ! grep -qxF "velmoor-gui: the display could not be opened; on a terminal, use velmoor (velmoor --help tells how)" stderr.txt; then
  echo "FAIL: velmoor-gui on a display that is not there: exit $got, said: $(<stderr.txt)"
  failures=$((failures + 1))
fi
rm -f stderr.txt
[ "$failures" -eq 0 ] && echo "terminal answers ok"
