#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The reader written from docs/adaptive-layout.md reads the photographs the program hides in.

    check_jpeg_reader.py VELMOOR FIXTURES

Makes JPEGs with Pillow (baseline 4:2:0, progressive 4:4:4, grey), hides through the real
program with and without a passphrase, takes the envelope out with `extract --raw`, and demands
the very same bytes from the reader. Pillow and ImageMagick must open every written file; a
clean photograph and a wrong key picture read as nothing.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import read_jpeg_layout  # noqa: E402


def opens_elsewhere(path):
    """Pillow decodes the whole file; ImageMagick too, where it is installed."""
    with Image.open(path) as picture:
        picture.load()
    magick = shutil.which("magick") or shutil.which("convert")
    if magick:
        subprocess.run([magick, path, "-format", "%wx%h", "info:"], check=True,
                       stdout=subprocess.DEVNULL)


def main():
    velmoor, fixtures = sys.argv[1], sys.argv[2]
    photo = Image.open(os.path.join(fixtures, "photos", "coffee.png")).convert("RGB")
    key = os.path.join(fixtures, "photos", "astronaut.png")
    other_key = os.path.join(fixtures, "photos", "rocket.png")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        at = lambda name: os.path.join(folder, name)
        photo.save(at("baseline.jpg"), quality=80, subsampling=2)
        photo.save(at("progressive.jpg"), quality=92, subsampling=0, progressive=True)
        photo.convert("L").save(at("grey.jpg"), quality=90)
        with open(at("pw"), "w") as f:
            f.write("a passphrase\n")
        with open(at("m.bin"), "wb") as f:
            f.write(random.Random(5).randbytes(200))
        for carrier, with_passphrase in (("baseline.jpg", False), ("progressive.jpg", True),
                                         ("grey.jpg", False)):
            out = at("hidden-" + carrier)
            passphrase = ["--passphrase-file", at("pw")] if with_passphrase else []
            subprocess.run([velmoor, "hide", "-c", at(carrier), "-k", key, "-m", at("m.bin"),
                            "-o", out, "-q"] + passphrase, check=True)
            opens_elsewhere(out)
            raw = at("raw-" + carrier)
            subprocess.run([velmoor, "extract", "-i", out, "-k", key, "-o", raw, "--raw", "-q"] +
                           passphrase, check=True)
            with open(raw + ".age", "rb") as f:
                stored = f.read()
            read = read_jpeg_layout.read(out, key, b"a passphrase" if with_passphrase else None)
            if read != stored or not stored.startswith(b"age-encryption.org/v1\n"):
                print(f"FAIL: {carrier}: the reader does not read the envelope")
                failures += 1
            if read_jpeg_layout.read(out, other_key) is not None:
                print(f"FAIL: {carrier}: another key picture reads something")
                failures += 1
            if read_jpeg_layout.read(at(carrier), key) is not None:
                print(f"FAIL: the clean {carrier} reads as a hide")
                failures += 1
    print("ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
