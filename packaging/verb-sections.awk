# SPDX-License-Identifier: GPL-3.0-or-later
# Rewrites `velmoor --help-all` for help2man: each verb becomes a section of its own, headed
# "velmoor VERB", its description a paragraph and its arguments and options tagged paragraphs.
# Without this, help2man reads the indented verb blocks as one run of text.
/^Subcommands:$/ { verbs = 1; next }
!verbs { print; next }
/^[a-z][a-z-]*$/ { printf "\n*velmoor %s*\n", $0; next }
/^  (Options|Positionals):$/ { next }
/^    / { print substr($0, 3); next }
/^  [^ ]/ { print substr($0, 3); print ""; next }
{ print }
