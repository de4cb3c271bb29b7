#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the package's changelog, in Debian's format, from the releases in the metainfo: the
software centres and the package then tell the same history.

    make-changelog.py METAINFO "NAME <ADDRESS>" OUTPUT
"""
import email.utils
import sys
import textwrap
import xml.etree.ElementTree as ElementTree
from datetime import datetime, timezone


def entry(release, maintainer):
    version = release.get("version")
    date = datetime.strptime(release.get("date"), "%Y-%m-%d").replace(tzinfo=timezone.utc)
    lines = [f"velmoor ({version}) unstable; urgency=medium", ""]
    # Each paragraph and list item of the release's description is one change.
    for change in (element for element in release.iter() if element.tag in ("p", "li")):
        text = " ".join("".join(change.itertext()).split())
        lines += textwrap.wrap(text, width=78, initial_indent="  * ", subsequent_indent="    ")
    lines += ["", f" -- {maintainer}  {email.utils.format_datetime(date)}", ""]
    return "\n".join(lines)


def main(metainfo, maintainer, output):
    releases = ElementTree.parse(metainfo).getroot().find("releases")
    if releases is None or len(releases) == 0:
        sys.exit(f"{metainfo}: no releases")
    # The metainfo lists the newest release first, as the changelog does.
    text = "\n".join(entry(release, maintainer) for release in releases.iter("release"))
    with open(output, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
