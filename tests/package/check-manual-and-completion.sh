#!/usr/bin/env bash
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
