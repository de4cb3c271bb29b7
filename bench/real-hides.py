#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# ±1 writing as users get it: real hides through the velmoor command (random messages of 1 KB,
# 10 % and 50 % of the capacity, the system's coins, the seal), each extracted again and read by
# `analyse` against the clean picture and against the prediction `analyse --payload` made.
#   bench/real-hides.py [VELMOOR]        # default: build/cli/velmoor
# Photographs: the fixture crops and whole scikit-image photographs (python3-skimage,
# python3-pil). Prints one line per hide and a summary; exits 1 if a hide does not come back.
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import skimage.data
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VELMOOR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/cli/velmoor")
KEY = os.path.join(ROOT, "examples/key.jpg")
FIXTURES = ["astronaut", "chelsea", "coffee", "rocket"]
WHOLE = FIXTURES + ["retina", "hubble_deep_field", "immunohistochemistry"]
SCATTERING = ("chi_square_run", "strip_rs", "strip_hcf")


def velmoor(*args):
    return subprocess.run([VELMOOR, *args], capture_output=True, check=False)


def reading(report, test):
    value = report[test]
    return value["pooled"] if isinstance(value, dict) else value


def analyse(picture, payload):
    out = velmoor("analyse", "--json", "--payload", str(payload), "--embed", "matching", picture)
    return json.loads(out.stdout)


def photographs(work):
    for name in FIXTURES:
        yield "crop " + name, os.path.join(ROOT, "tests/fixtures/photos", name + ".png")
    for name in WHOLE:
        pixels = getattr(skimage.data, name)()[..., :3].astype(np.uint8)
        path = os.path.join(work, name + ".png")
        Image.fromarray(pixels).save(path)
        yield name, path


def main():
    failures = 0
    worst = {"rs": 0.0, "spa": 0.0, "strip_rs": 0.0, "predicted rs": 0.0, "predicted spa": 0.0}
    inside = readings = 0
    flagged = {}
    with tempfile.TemporaryDirectory() as work:
        message, hidden = os.path.join(work, "message"), os.path.join(work, "hidden.png")
        for name, picture in photographs(work):
            capacity = json.loads(velmoor("info", "--json", picture).stdout)["capacity_bytes"]
            for size_name, size in (("1 KB", 1024), ("10 %", capacity // 10),
                                    ("50 %", capacity // 2)):
                secret = os.urandom(size)
                with open(message, "wb") as out:
                    out.write(secret)
                if os.path.exists(hidden):
                    os.remove(hidden)
                # Chelsea and immunohistochemistry were decompressed from JPEGs once, which hide
                # refuses; the statistical tests are what is measured here.
                velmoor("hide", "--layout", "classic", "--allow-jpeg-source", "-c", picture,
                        "-k", KEY, "-m", message, "-o", hidden, "-q")
                back = velmoor("extract", "-i", hidden, "-k", KEY, "-o", "-", "-q")
                info = json.loads(velmoor("info", "--json", "-k", KEY, hidden).stdout)
                seal = info.get("hidden_file", {}).get("seal")
                intact = back.returncode == 0 and back.stdout == secret and seal == "verified"
                failures += not intact
                clean, after = analyse(picture, size), analyse(hidden, size)
                for test in ("rs", "spa", "strip_rs"):
                    worst[test] = max(worst[test], reading(after, test) - reading(clean, test))
                for test in ("rs", "spa"):
                    miss = abs(reading(clean["predicted"], test) - reading(after, test))
                    worst["predicted " + test] = max(worst["predicted " + test], miss)
                for test in SCATTERING:
                    span = clean["spread"][test]
                    readings += 1
                    inside += span["low"] <= reading(after, test) <= span["high"]
                tests = [test for test, on in after["flagged"].items() if on]
                for test in tests:
                    flagged[(size_name, test)] = flagged.get((size_name, test), 0) + 1
                print(f"{name:22} {size_name:5} {'intact, sealed' if intact else 'NOT INTACT'}"
                      f"  RS {reading(after, 'rs'):+.3f} (clean {reading(clean, 'rs'):+.3f})"
                      f"  strip RS {reading(after, 'strip_rs'):+.3f}"
                      f" (clean {reading(clean, 'strip_rs'):+.3f})  flagged: {', '.join(tests) or '-'}",
                      flush=True)
    print("\nlargest rise over the clean picture:",
          ", ".join(f"{t} {worst[t]:+.3f}" for t in ("rs", "spa", "strip_rs")))
    print("largest miss of the prediction:",
          ", ".join(f"{t[10:]} {worst[t]:.3f}" for t in ("predicted rs", "predicted spa")))
    print(f"scattering readings inside the predicted range: {inside} of {readings}")
    print("flagged:", ", ".join(f"{s} {t} x{n}" for (s, t), n in sorted(flagged.items())) or "-")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
