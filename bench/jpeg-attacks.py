#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The classic JPEG attacks of `velmoor analyse` (chi-square run over AC value pairs, calibrated
# histogram) on clean JPEGs and on hides, through the real program.
#
# Every never-JPEG photograph of bench/photographs.py is compressed by Pillow at qualities 75 and
# 95 (4:2:0): the clean files. Each is hidden in by `velmoor hide` (the jpeg layout) at 0.05, 0.1
# and 0.2 bits per nonzero AC coefficient (the stored envelope's bits; a message of random bytes
# that much smaller than the envelope's overhead; a photograph whose envelope would not fit at a
# rate is left out there), and by `steghide embed` with the same message where it fits, and
# every file is read by `velmoor analyse --json`.
#
# Tuning (the two thirds photographs.split() gives for tuning) sets the thresholds to flag about
# 1 clean file in 100: the calibrated histogram 2.33 standard deviations above the clean files'
# mean (the 1 % tail of a normal fit) but never below the largest clean reading, as quality 95
# has a long tail; the chi-square run just above the largest clean run (a clean file reads
# none); both rounded up to 0.01. Checking (the held-out third
# only) prints, per quality, the clean files each test flags with Wilson 95 % intervals, and the
# hides flagged that their clean file is not.
#
#   bench/jpeg-attacks.py [VELMOOR] [--readings FILE]
# VELMOOR defaults to build/cli/velmoor. The readings are kept in build/jpeg-attack-readings.tsv;
# --readings FILE reads them from there instead of measuring. Needs python3-pil, steghide.
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from photographs import PHOTOGRAPHS, never_jpeg, split  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUALITIES = (75, 95)
RATES = (0.05, 0.1, 0.2)
TESTS = ("coefficient_chi_square_run", "calibrated_histogram")
NORMAL_TAIL = 2.326  # one-sided 1 % of a normal distribution
COLUMNS = ["picture", "quality", "tool", "rate", "stored"] + list(TESTS)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


def readings(velmoor, path):
    out = run(velmoor, "analyse", path, "--json")
    report = json.loads(out.stdout)
    return [report[test] for test in TESTS]


def envelope_overhead(velmoor, work, carrier, key):
    """What the envelope adds to a message of random bytes: measured on one hide."""
    os.makedirs(os.path.join(work, "probe"), exist_ok=True)
    message = os.path.join(work, "probe", "message.bin")  # the name the hides store
    with open(message, "wb") as f:
        f.write(os.urandom(100))
    out = os.path.join(work, "probe.jpg")
    if run(velmoor, "hide", "-c", carrier, "-k", key, "-m", message, "-o", out, "-q",
           "-f").returncode != 0:
        return None  # too small a photograph for an envelope
    info = json.loads(run(velmoor, "info", out, "-k", key, "--json").stdout)
    return info["hidden_file"]["length"] - 100


def measure_photograph(velmoor, key, name):
    rows = []
    work = tempfile.mkdtemp()
    try:
        pixels = Image.open(never_jpeg(name)).convert("RGB")
        for quality in QUALITIES:
            clean = os.path.join(work, f"clean{quality}.jpg")
            pixels.save(clean, quality=quality, subsampling=2)
            rows.append([name, quality, "clean", 0, 0] + readings(velmoor, clean))
            info = json.loads(run(velmoor, "info", clean, "--json").stdout)
            nonzero = info["nonzero_ac_coefficients"]
            overhead = envelope_overhead(velmoor, work, clean, key)
            for rate in RATES if overhead else ():
                stored = int(rate * nonzero / 8)
                size = stored - overhead - 16  # compression's few bytes of slack
                if size <= 0:
                    continue
                message = os.path.join(work, "message.bin")
                with open(message, "wb") as f:
                    f.write(np.random.default_rng([quality, int(rate * 100), len(name)]).bytes(size))
                for tool, command in [
                    ("velmoor", [velmoor, "hide", "-c", clean, "-k", key, "-m", message,
                                 "-o", os.path.join(work, "velmoor.jpg"), "-q", "-f"]),
                    ("steghide", ["steghide", "embed", "-cf", clean, "-ef", message,
                                  "-sf", os.path.join(work, "steghide.jpg"), "-p", "pass",
                                  "-q", "-f"])]:
                    if run(*command).returncode != 0:
                        continue
                    rows.append([name, quality, tool, rate, stored] +
                                readings(velmoor, os.path.join(work, tool + ".jpg")))
    finally:
        shutil.rmtree(work)
    return rows


def measure(velmoor, out):
    key = os.path.join(tempfile.mkdtemp(), "key.png")
    Image.fromarray((np.random.default_rng(7).random((64, 64, 3)) * 255).astype(np.uint8)).save(
        key)
    with ThreadPoolExecutor(2) as pool:
        results = list(pool.map(lambda n: measure_photograph(velmoor, key, n),
                                sorted(PHOTOGRAPHS)))
    with open(out, "w") as f:
        for rows in results:
            for row in rows:
                f.write("\t".join(str(v) for v in row) + "\n")


def load(path):
    rows = []
    with open(path) as f:
        for line in f:
            row = dict(zip(COLUMNS, line.rstrip("\n").split("\t")))
            row["quality"] = int(row["quality"])
            row["rate"] = float(row["rate"])
            for test in TESTS:
                row[test] = None if row[test] == "None" else float(row[test])
            rows.append(row)
    return rows


def wilson(k, n, z=1.96):
    if n == 0:
        return (0.0, 1.0)
    p = k / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    reach = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return (max(0.0, centre - reach), min(1.0, centre + reach))


def thresholds(rows, names):
    clean = {t: [r[t] for r in rows if r["picture"] in names and r["tool"] == "clean"
                 and r[t] is not None] for t in TESTS}
    histogram = clean["calibrated_histogram"]
    mean, deviation = statistics.mean(histogram), statistics.stdev(histogram)
    print(f"tuning clean calibrated histogram: mean {mean:.4f}, sd {deviation:.4f}, "
          f"largest {max(histogram):.4f} over {len(histogram)} files")
    print(f"tuning clean chi-square runs: largest {max(clean['coefficient_chi_square_run']):.4f}")
    # Quality 95's readings have a long tail a normal fit does not see: never below the largest
    # clean reading either.
    normal = math.ceil((mean + NORMAL_TAIL * deviation) * 100) / 100
    return {
        "calibrated_histogram": max(normal, math.floor(max(histogram) * 100 + 1) / 100),
        "coefficient_chi_square_run":
            math.floor(max(clean["coefficient_chi_square_run"]) * 100 + 1) / 100,
    }


def flagged(row, test, threshold):
    return row[test] is not None and row[test] >= threshold


def check(rows, names, limits):
    print("\nHeld-out photographs:", len(names))
    clean = [r for r in rows if r["picture"] in names and r["tool"] == "clean"]
    for test in TESTS:
        k = sum(flagged(r, test, limits[test]) for r in clean)
        low, high = wilson(k, len(clean))
        print(f"both qualities, clean flagged by {test}: {k} of {len(clean)} "
              f"(95 % {100 * low:.1f}-{100 * high:.1f} %)")
    for quality in QUALITIES:
        clean = {r["picture"]: r for r in rows if r["picture"] in names and r["tool"] == "clean"
                 and r["quality"] == quality}
        for test in TESTS:
            k = sum(flagged(r, test, limits[test]) for r in clean.values())
            low, high = wilson(k, len(clean))
            print(f"q{quality} clean flagged by {test}: {k} of {len(clean)} "
                  f"(95 % {100 * low:.0f}-{100 * high:.0f} %)")
        print(f"| q{quality} | tool | bits per nonzero AC | files | flagged, either test | "
              f"flagged where the clean file is not | calibrated histogram, median |")
        for tool in ("velmoor", "steghide"):
            for rate in RATES:
                hides = [r for r in rows if r["picture"] in names and r["tool"] == tool
                         and r["quality"] == quality and r["rate"] == rate]
                if not hides:
                    continue
                any_flag = [any(flagged(r, t, limits[t]) for t in TESTS) for r in hides]
                new_flag = [f and not any(flagged(clean[r["picture"]], t, limits[t])
                                          for t in TESTS) for f, r in zip(any_flag, hides)]
                median = statistics.median(r["calibrated_histogram"] for r in hides
                                           if r["calibrated_histogram"] is not None)
                print(f"| | {tool} | {rate} | {len(hides)} | {sum(any_flag)} | {sum(new_flag)} "
                      f"| {median:.3f} |")


def main():
    args = sys.argv[1:]
    kept = os.path.join(ROOT, "build", "jpeg-attack-readings.tsv")
    if "--readings" in args:
        at = args.index("--readings")
        kept = args[at + 1]
        del args[at:at + 2]
    else:
        velmoor = os.path.realpath(args[0] if args else os.path.join(ROOT, "build/cli/velmoor"))
        measure(velmoor, kept)
    rows = load(kept)
    tuning, held = split()
    limits = thresholds(rows, set(tuning))
    print("thresholds:", limits)
    check(rows, set(held), limits)


if __name__ == "__main__":
    main()
