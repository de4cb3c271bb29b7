#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a configured build folder, checks its control data and contents,
# has lintian and hardening-check judge it, and runs the programs from an unpacked copy (no
# installation on this machine).
set -euo pipefail
build=$1
for tool in lintian hardening-check objdump; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is missing (bash scripts/install-deps.sh --test)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/velmoor_*.deb)

fail() { echo "FAIL: $*" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libpng16-16 libjpeg62-turbo libtiff6 libgif7 libopenjp2-7; do
  [[ $depends == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = 2.0.0.1 ] || fail "version is $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

# Not one error or warning; lintian's informational notes are not counted.
report=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/velmoor ./usr/share/man/man1/velmoor.1.gz \
            ./usr/share/bash-completion/completions/velmoor; do
  grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done

dpkg-deb -x "$deb" "$work/root"
programs=("$work/root/usr/bin/velmoor")
[ -x "$work/root/usr/bin/velmoor-gui" ] && programs+=("$work/root/usr/bin/velmoor-gui")
# Debian 12's C start files carry no IBT/SHSTK marks, so no program linked there has them and
# that check is left out; our own code's landing pads show -fcf-protection was given (without
# it, only the start files' two are there).
hardening-check --quiet --nocfprotection "${programs[@]}" || fail "hardening-check"
for program in "${programs[@]}"; do
  pads=$(objdump -d --no-show-raw-insn "$program" | grep -c endbr64 || true)
  [ "$pads" -gt 100 ] || fail "$program: $pads endbr64 landing pads"
done
[ "$("$work/root/usr/bin/velmoor" --version)" = 2.0.0.1 ] || fail "unpacked velmoor --version"
if [ -x "$work/root/usr/bin/velmoor-gui" ]; then
  QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/velmoor-gui" --version | grep -q 2.0.0.1 ||
    fail "unpacked velmoor-gui --version"
fi
echo "package ok: $(basename "$deb")"
