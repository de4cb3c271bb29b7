#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The man pages render without a warning, and the bash completion loads and completes.
set -euo pipefail
build=$1
completion=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for page in "$build"/packaging/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q DESCRIPTION ||
    fail "$page renders without its sections"
done

# velmoor's page: each verb a section holding its own options, the description said once, and
# every exit status.
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$build/packaging/velmoor.1" 2>/dev/null)
section() { awk -v title="$1" '/^[A-Z]/ { inside = ($0 == title) } inside' <<<"$page"; }
for verb in hide extract key-check info analyse; do
  [ -n "$(section "VELMOOR ${verb^^}")" ] || fail "velmoor.1 has no section for $verb"
done
grep -q -- "--carrier" <<<"$(section "VELMOOR HIDE")" || fail "hide's options are not in its section"
grep -q -- "--ignore-seal" <<<"$(section "VELMOOR EXTRACT")" || fail "extract's options misplaced"
grep -q -- "--carrier" <<<"$(section OPTIONS)" && fail "a verb's options run into OPTIONS"
grep -q "^ *3 " <<<"$(section "EXIT STATUS")" || fail "exit status 3 is not listed"
[ "$(grep -c "with another picture as the key" <<<"$page")" -eq 1 ] ||
  fail "velmoor.1 says its description more than once"

# Completes one command line; prints the candidates.
complete_line() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _velmoor velmoor "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
[[ $(complete_line velmoor h) == hide ]] || fail "verb completion: $(complete_line velmoor h)"
[[ $(complete_line velmoor extract --ig) == --ignore-seal ]] || fail "option completion"
[[ $(complete_line velmoor hide --format p) == *png* ]] || fail "format completion"
echo "manual and completion ok"
