#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hides messages with the velmoor command and with reference_hide.py and demands identical
pixels, over carriers, key pictures and message lengths chosen to cross row ends, unit and
block boundaries, pool refills and non-square key pictures.

usage: compare_with_reference.py VELMOOR_COMMAND
"""
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def random_ppm(path, width, height, rng):
    header = b"P6\n%d %d\n255\n" % (width, height)
    open(path, "wb").write(header + bytes(rng.randrange(256) for _ in range(width * height * 3)))


def pixels(path, width, height):
    return open(path, "rb").read()[-width * height * 3:]


def main():
    velmoor = sys.argv[1]
    rng = random.Random(2026)
    cases = [  # carrier w, h; key w, h; message length; message name
        (131, 47, 70, 45, 700, "secret.dat"),
        (90, 40, 45, 70, 0, "empty"),
        (96, 30, 64, 64, 22, "row.txt"),
        (100, 60, 80, 51, 257, "a.c"),
        (97, 61, 33, 90, 2195, "long.jpeg"),  # the largest it takes
        (150, 80, 120, 120, 2 * 256 + 1, "two.blocks"),
    ]
    passed = failed = 0
    with tempfile.TemporaryDirectory() as work:
        for cw, ch, kw, kh, length, name in cases:
            carrier, key = os.path.join(work, "c.pnm"), os.path.join(work, "k.pnm")
            message = os.path.join(work, name)
            random_ppm(carrier, cw, ch, rng)
            random_ppm(key, kw, kh, rng)
            open(message, "wb").write(bytes(rng.randrange(256) for _ in range(length)))
            ours, theirs = os.path.join(work, "ours.pnm"), os.path.join(work, "ref.ppm")
            subprocess.run([sys.executable, os.path.join(HERE, "reference_hide.py"), "--seal", carrier, key,
                            message, theirs], check=True)
            reference = pixels(theirs, cw, ch)
            label = "%dx%d carrier, %dx%d key, %d bytes" % (cw, ch, kw, kh, length)
            # Replacement writes the very same pixels; ±1 writing the very same lowest bits, each
            # value one step from the carrier's at most, or two where a fitting 0 or 255 moves
            # inward.
            for embed in ("replacement", "matching"):
                subprocess.run([velmoor, "hide", "--layout", "classic", "-c", carrier, "-k", key, "-m", message, "-o", ours,
                                "--force", "--embed", embed], check=True, stdout=subprocess.DEVNULL)
                written = pixels(ours, cw, ch)
                if embed == "replacement":
                    same = written == reference
                else:
                    clean = pixels(carrier, cw, ch)
                    same = all((w ^ r) & 1 == 0 and abs(w - c) <= 2
                               for w, r, c in zip(written, reference, clean))
                if same:
                    passed += 1
                else:
                    failed += 1
                    print("DIFFERENT (%s): %s" % (embed, label))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
