#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The reader written from docs/adaptive-layout.md reads what the program hides.

    check_python_reader.py VELMOOR FIXTURES

Hides through the real program with and without a passphrase, in several lossless formats,
takes the envelope out with `extract --raw`, and demands the very same bytes from the reader;
a clean picture and a wrong key picture read as nothing. One carrier is large enough for the
body to be split into two segments.
"""
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import read_adaptive  # noqa: E402


def carrier(path, width, height, seed):
    """Gradients with noise: texture where HILL puts the changes."""
    rng = random.Random(seed)
    picture = Image.new("RGB", (width, height))
    picture.putdata([((x * 255 // width + rng.randrange(24)) % 256,
                      (y * 255 // height + rng.randrange(8)) % 256,
                      ((x + y) % 256)) for y in range(height) for x in range(width)])
    picture.save(path)


def main():
    velmoor, fixtures = sys.argv[1], sys.argv[2]
    key = os.path.join(fixtures, "photos", "astronaut.png")
    other_key = os.path.join(fixtures, "photos", "rocket.png")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        at = lambda name: os.path.join(folder, name)
        carrier(at("carrier.png"), 160, 120, 1)
        # 176 000 pixels: 528 000 values, past one segment of 2^19 body values.
        carrier(at("large.png"), 440, 400, 2)
        assert 3 * 440 * 400 - read_adaptive.HEADER_ELEMENTS > read_adaptive.SEGMENT_ELEMENTS
        with open(at("pw"), "w") as f:
            f.write("a passphrase\n")
        for name, size in (("one.bin", 1), ("kilo.bin", 1024)):
            with open(at(name), "wb") as f:
                f.write(random.Random(size).randbytes(size))
        cases = [("one.bin", "png", False, "carrier.png"), ("kilo.bin", "ppm", True, "carrier.png"),
                 ("one.bin", "bmp", True, "carrier.png"), ("kilo.bin", "tif", False, "carrier.png"),
                 ("kilo.bin", "png", False, "large.png")]
        for message, extension, with_passphrase, cover in cases:
            out = at(f"hidden-{message}-{cover}.{extension}")
            passphrase = ["--passphrase-file", at("pw")] if with_passphrase else []
            subprocess.run([velmoor, "hide", "-c", at(cover), "-k", key, "-m", at(message),
                            "-o", out, "-q"] + passphrase, check=True)
            raw = at(f"raw-{message}-{cover}-{extension}")
            subprocess.run([velmoor, "extract", "-i", out, "-k", key, "-o", raw, "--raw", "-q"] +
                           passphrase, check=True)
            with open(raw + ".age", "rb") as f:
                stored = f.read()
            read = read_adaptive.read(out, key, b"a passphrase" if with_passphrase else None)
            if read != stored or not stored.startswith(b"age-encryption.org/v1\n"):
                print(f"FAIL: {message} in {cover} as {extension}: the reader does not read the "
                      "envelope")
                failures += 1
            if read_adaptive.read(out, other_key) is not None:
                print(f"FAIL: {message} in {cover} as {extension}: another key picture reads "
                      "something")
                failures += 1
            if with_passphrase and read_adaptive.read(out, key) is not None:
                print(f"FAIL: {message} in {cover} as {extension}: found without its passphrase")
                failures += 1
        if read_adaptive.read(at("carrier.png"), key) is not None:
            print("FAIL: the clean carrier reads as a hide")
            failures += 1
    print("ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
