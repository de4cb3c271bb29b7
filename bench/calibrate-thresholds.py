#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Calibrates the report's thresholds on photographs and checks them on photographs kept aside.
#
# Every reading comes from `detector_study` (bench/), which reads each test exactly as the report
# does: each of the 35 never-JPEG photographs of bench/photographs.py clean, every band of a
# strip's height in it (the strip of a picture that began there) for the 1 KB, 10 % and 50 %
# strips, and three hides each by replacement and by ±1 writing at those sizes.
#
# Tuning (the two thirds photographs.split() gives for tuning) aims at a false alarm on 1 in 100
# clean readings per test: seven tests would then flag up to about 7 clean pictures in 100 between
# them (the line "any" shows what is measured), while the strip RS threshold stays low enough to
# see a kilobyte written by replacement in most photographs. Lower rates cannot be told apart with
# two dozen photographs, and cost detection.
#   - Strip tests (strip RS, strip HCF-COM, clipped steps): every clean band of each strip size,
#     the bottom strip included, over a thousand bands; the threshold lets at most 1 % of them
#     be flagged (a band the test reads nothing in counts as not flagged, as in the report).
#   - RS, SPA, HCF-COM: one reading per photograph, too few to read a 1 % tail off directly:
#     2.33 standard deviations past the mean on the flagging side (the 1 % tail of a normal
#     fit; the readings are near normal, but for an outlier or two).
#   - The chi-square run, not near normal (most pictures read 0): at most 1 % of the pictures
#     beginning at each band of the 1 KB strip (the run is read from the first row on). Some 6 %
#     of them read a run over the whole picture, so this rule ends at 1.00: only a run over the
#     whole picture is flagged, and the false alarms stay above 1 %.
# Each is rounded outwards to the test's step. It prints what the old and the new thresholds
# flag on the tuning photographs, clean and hidden.
#
# Checking (the held-out third only): per test, clean photographs flagged and, for the strip
# tests, clean bands flagged, with Wilson 95 % intervals; and the hides flagged, a photograph
# counting as flagged when most of its three hides are.
#
#   bench/calibrate-thresholds.py [DETECTOR_STUDY] [--readings FILE]
# DETECTOR_STUDY defaults to build/bench/detector_study. The readings are kept in
# build/calibration-readings.tsv; --readings FILE reads them from there instead of measuring.
# Takes about 3 minutes of CPU in two processes at once (12 minutes on a shared 2-core machine
# under a load of 13), the first run about 10 s of CPU more to shrink the photographs.
import math
import os
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from photographs import PHOTOGRAPHS, never_jpeg, split  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COLUMNS = ["picture", "case", "payload", "rs", "spa", "chi_square_run", "strip_rs", "hcf",
           "strip_hcf", "strip_clipped", "strip_rows", "clipped_steps"]
# test -> (flags low readings, step thresholds are rounded to, whole picture, near normal)
TESTS = {
    "rs": (False, 0.01, True, True),
    "spa": (False, 0.01, True, True),
    "chi_square_run": (False, 0.01, True, False),
    "strip_rs": (False, 0.01, False, True),
    "hcf": (True, 0.01, True, True),
    "strip_hcf": (True, 0.01, False, True),
    "clipped_steps": (False, 0.05, False, False),
}
# The thresholds before this calibration, for the comparison.
OLD = {"rs": 0.10, "spa": 0.10, "chi_square_run": 0.20, "strip_rs": 0.22, "hcf": 0.85,
       "strip_hcf": 0.78, "clipped_steps": 1.75}
NORMAL_TAIL = 2.326  # one-sided 1 % of a normal distribution
BAND_QUANTILE = 0.99
SIZES = {"1 KB": 0, "10 %": 1, "50 %": 2}  # payload sizes in the order detector_study runs them


def measure(study, out):
    names = sorted(PHOTOGRAPHS)
    paths = [never_jpeg(name) for name in names]

    def run(path):
        return subprocess.run([study, path], capture_output=True, text=True, check=True).stdout

    with ThreadPoolExecutor(2) as pool:
        outputs = list(pool.map(run, paths))
    with open(out, "w") as f:
        for text in outputs:
            f.write(text)


def load(path):
    rows = []
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != len(COLUMNS):
                raise SystemExit(f"unexpected line in {path}: {line!r}")
            row = dict(zip(COLUMNS, fields))
            row["picture"] = row["picture"].removesuffix(".png")
            row["payload"] = int(row["payload"])
            for test in TESTS:
                value = float(row[test])
                row[test] = None if math.isnan(value) else value
            rows.append(row)
    # The three payloads of each picture, smallest first, named as SIZES does.
    payloads = {}
    for row in rows:
        payloads.setdefault(row["picture"], [])
        if row["payload"] not in payloads[row["picture"]]:
            payloads[row["picture"]].append(row["payload"])
    for row in rows:
        row["size"] = list(SIZES)[payloads[row["picture"]].index(row["payload"])]
    return rows


def flags(test, value, threshold):
    if value is None:
        return False
    return value <= threshold if TESTS[test][0] else value >= threshold


def clean_readings(rows, names, test, case):
    """Clean photographs (case "clean": whole-picture tests once a picture, strip tests once a
    strip size) or bands."""
    whole = TESTS[test][2]
    return [r[test] for r in rows if r["picture"] in names and r["case"] == case
            and r[test] is not None and (not whole or case != "clean" or r["size"] == "1 KB")]


def outward(value, step, low):
    """Rounded to `step` away from the clean readings."""
    scaled = value / step
    return round((math.floor(scaled) if low else math.ceil(scaled)) * step, 4)


def strip_readings(rows, names, test, sizes=SIZES):
    """The test's reading of every clean band (the bottom strip included), None where it reads
    nothing."""
    return [r[test] for r in rows if r["picture"] in names and r["case"] in ("clean", "band")
            and r["size"] in sizes]


def at_most_one_in_100(readings, low):
    """The least extreme reading that flags at most 1 % of `readings`, and its step inward."""
    present = sorted((v for v in readings if v is not None), reverse=not low)
    allowed = int((1 - BAND_QUANTILE) * len(readings))
    # Flagging the `allowed` most extreme readings is fine; the next one must stay unflagged.
    return present[allowed] if allowed < len(present) else None


def calibrate(rows, tuning):
    thresholds, reasons = {}, {}
    for test, (low, step, whole, normal) in TESTS.items():
        pictures = clean_readings(rows, tuning, test, "clean")
        extreme = min(pictures) if low else max(pictures)
        if not whole or not normal:
            readings = strip_readings(rows, tuning, test, SIZES if not whole else ["1 KB"])
            edge = at_most_one_in_100(readings, low)
            rule = f"1 % of {len(readings)} bands beyond {edge:.3f}"
        else:
            mean, sd = statistics.mean(pictures), statistics.stdev(pictures)
            edge = mean - NORMAL_TAIL * sd if low else mean + NORMAL_TAIL * sd
            rule = f"normal 1 % tail {edge:.3f} (mean {mean:.3f}, sd {sd:.3f})"
        # Past the edge, rounded outwards: a reading exactly at the threshold is flagged.
        value = outward(edge, step, low)
        if flags(test, edge, value):
            value = round(value - step if low else value + step, 4)
        if test == "chi_square_run":
            value = min(value, 1.0)  # a run never exceeds the whole picture
        thresholds[test] = value
        reasons[test] = f"{rule}; most extreme tuning photograph {extreme:.3f}"
    return thresholds, reasons


def wilson(k, n, z=1.96):
    if n == 0:
        return (0.0, 1.0)
    p = k / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z / (1 + z * z / n) * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n))
    return (max(0.0, centre - half), min(1.0, centre + half))


def rate(k, n):
    low, high = wilson(k, n)
    return f"{k}/{n} ({100 * k / n:.1f} %, 95 % CI {100 * low:.1f}–{100 * high:.1f} %)"


def false_alarms(rows, names, thresholds):
    """Clean photographs flagged (for a strip test: the 1 KB strip, what plain `analyse` reads)
    and, for the tests that read bands, clean bands of all three strip sizes flagged (the bottom
    strips included)."""
    print("| test | threshold | clean photographs flagged | clean bands flagged |")
    print("|---|---|---|---|")
    clean = [r for r in rows if r["picture"] in names and r["case"] == "clean"]
    anywhere = set()
    for test, (_, _, whole, normal) in TESTS.items():
        pictures = [r for r in clean if r["size"] == "1 KB"]
        flagged = sorted({r["picture"] for r in pictures if flags(test, r[test], thresholds[test])})
        anywhere.update(flagged)
        bands = "—"
        if not whole or not normal:
            readings = strip_readings(rows, names, test, SIZES if not whole else ["1 KB"])
            bands = rate(sum(flags(test, v, thresholds[test]) for v in readings), len(readings))
        named = f" ({', '.join(flagged)})" if flagged else ""
        per_picture = rate(len(flagged), len(names))
        print(f"| {test} | {thresholds[test]} | {per_picture}{named} | {bands} |")
    print(f"| any | | {rate(len(anywhere), len(names))} | |")


def detections(rows, names, thresholds, title):
    """Photographs flagged by most of their hides, per writing, size and test."""
    print(f"\n{title}: photographs flagged by most of their three hides "
          "(RS / SPA / chi-square run / strip RS / HCF-COM / strip HCF-COM / clipped steps)")
    print("| payload | writing | " + " | ".join(TESTS) + " |")
    print("|---|---|" + "---|" * len(TESTS))
    for size in SIZES:
        for writing in ("replacement", "matching"):
            hides = [r for r in rows if r["picture"] in names and r["case"] == writing
                     and r["size"] == size]
            counts = []
            for test in TESTS:
                by_picture = {}
                for r in hides:
                    flagged = flags(test, r[test], thresholds[test])
                    by_picture.setdefault(r["picture"], []).append(flagged)
                flagged = sum(sum(v) * 2 > len(v) for v in by_picture.values())
                counts.append(f"{flagged}/{len(by_picture)}")
            name = "±1" if writing == "matching" else writing
            print(f"| {size} | {name} | " + " | ".join(counts) + " |")


def main():
    args = sys.argv[1:]
    readings = os.path.join(ROOT, "build", "calibration-readings.tsv")
    if "--readings" in args:
        readings = args[args.index("--readings") + 1]
    else:
        study = args[0] if args else os.path.join(ROOT, "build", "bench", "detector_study")
        measure(study, readings)
    rows = load(readings)
    tuning, held = split()
    if any(r["case"] == "READBACK-FAILED" for r in rows):
        raise SystemExit("a simulated hide did not read back")
    print(f"tuning: {len(tuning)} photographs; held out: {len(held)} ({', '.join(held)})\n")
    thresholds, reasons = calibrate(rows, tuning)
    print("Calibrated on the tuning photographs:")
    for test in TESTS:
        print(f"  {test:15} {OLD[test]:5} -> {thresholds[test]:5}   ({reasons[test]})")
    print("\nTuning photographs, old thresholds:")
    false_alarms(rows, tuning, OLD)
    print("\nTuning photographs, new thresholds:")
    false_alarms(rows, tuning, thresholds)
    detections(rows, tuning, OLD, "Tuning photographs, old thresholds")
    detections(rows, tuning, thresholds, "Tuning photographs, new thresholds")
    print("\nHeld-out photographs, new thresholds (the check):")
    false_alarms(rows, held, thresholds)
    detections(rows, held, thresholds, "Held-out photographs, new thresholds")
    print("\nHeld-out photographs, old thresholds (for comparison only):")
    false_alarms(rows, held, OLD)
    detections(rows, held, OLD, "Held-out photographs, old thresholds")


if __name__ == "__main__":
    main()
