#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# How well a small trained detector tells pictures that hide a file from clean ones, for the
# classic record (±1 writing) and the adaptive layout, each written by the real `velmoor hide`.
#
#   bench/spam-detector.py [--velmoor PATH] [--crops N] [--cache FOLDER] [--key PICTURE]
#                          [--classic-tests]
#
# Detector: second-order SPAM features (Pevný, Bas and Fridrich, 2010; differences of
# neighbours in 8 directions clipped to [-3, 3], the transition probabilities of three in a row,
# the 4 straight directions averaged into 343 features and the 4 diagonal ones into another 343),
# computed per colour channel and averaged over the three channels: 686 features. Classifier:
# logistic regression on standardised features. Evaluation: leave one photograph out (every crop
# of it, clean and hidden, held out together); AUC of the held-out scores, with a 95 % interval
# from 2000 bootstrap resamples of the photographs.
#
# Crops: up to N (default 16) non-overlapping 256 x 256 crops of each never-JPEG photograph of
# bench/photographs.py. Payloads: rate x 3 x 256 x 256 / 8 bytes of random message file, for
# rates of 5, 10 and 25 % of one bit per colour value; what each layout adds (the classic record's
# head, the adaptive layout's envelope and header) comes on top and is printed, so the rates
# actually stored are a little higher than named. Hidden crops are cached (PNG), so a second run
# only trains. Hides pass --allow-jpeg-source: a few crops of flat ground hold only colours a
# JPEG decompression can give, although their pixels are area averages, never decoded ones.
#
# "record rows": the classic record fills the picture from its bottom row, so an attacker who
# knows the format reads only those rows: features of the bottom rows the payload fills (at least
# 16), clean and hidden alike.
#
# --classic-tests: also hides 5, 10 and 25 % adaptively in each whole photograph and counts the
# pictures that `velmoor analyse` flags by RS, SPA, chi-square, strip RS and the two HCF-COM
# readings, beside those it flags clean.
#
# Needs python3-numpy, python3-sklearn, python3-pil and the photographs' packages
# (scripts/install-deps.sh --bench).
import argparse
import concurrent.futures
import functools
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from sklearn.linear_model import LogisticRegression
from sklearn.metrics import roc_auc_score
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import photographs  # noqa: E402

KEY = os.path.join(ROOT, "examples/key.jpg")
SIZE = 256
RATES = (0.05, 0.10, 0.25)
LAYOUTS = ("classic", "adaptive")
T = 3
CLASSIC_TESTS = ("rs", "spa", "chi_square_run", "strip_rs", "hcf", "strip_hcf")


# ---- features ---------------------------------------------------------------------------------

def _transitions(d0, d1, d2):
    """P(d2 | d0, d1) over 7 x 7 x 7 clipped differences, as 343 numbers."""
    index = ((d0 + T) * 49 + (d1 + T) * 7 + (d2 + T)).ravel()
    counts = np.bincount(index, minlength=343).reshape(49, 7).astype(np.float64)
    given = counts.sum(axis=1, keepdims=True)
    return np.divide(counts, given, out=np.zeros_like(counts), where=given > 0).ravel()


def _straight(x):
    """Left to right along rows: D(i, j) = X(i, j) - X(i, j + 1)."""
    d = np.clip(x[:, :-1] - x[:, 1:], -T, T)
    return _transitions(d[:, :-2], d[:, 1:-1], d[:, 2:])


def _diagonal(x):
    """Down and right: D(i, j) = X(i, j) - X(i + 1, j + 1)."""
    d = np.clip(x[:-1, :-1] - x[1:, 1:], -T, T)
    return _transitions(d[:-2, :-2], d[1:-1, 1:-1], d[2:, 2:])


def spam686(channel):
    """Second-order SPAM of one channel (2-D integer array): the eight directions are the two
    base ones read in flipped and transposed copies of the channel."""
    x = channel.astype(np.int16)
    straight = [x, x[:, ::-1], x.T, x.T[:, ::-1]]
    diagonal = [x, x[::-1, ::-1], x[::-1, :], x[:, ::-1]]
    return np.concatenate([np.mean([_straight(v) for v in straight], axis=0),
                           np.mean([_diagonal(v) for v in diagonal], axis=0)])


def features(pixels):
    return np.mean([spam686(pixels[..., c]) for c in range(3)], axis=0)


def record_rows(rate):
    """The bottom rows a classic record of this rate fills (it takes 3 bits a pixel)."""
    return max(16, int(np.ceil(rate * SIZE)) + 1)


# ---- hiding -----------------------------------------------------------------------------------

def velmoor(binary, *args):
    return subprocess.run([binary, *args], capture_output=True, check=False)


def payload_bytes(rate):
    return int(rate * 3 * SIZE * SIZE / 8)


def hide(binary, clean_path, hidden_path, layout, rate, seed):
    """Hides a random message of the rate's size; returns the bytes the layout stored."""
    if os.path.exists(hidden_path):
        return None
    with tempfile.TemporaryDirectory() as work:
        message = os.path.join(work, "message.bin")
        with open(message, "wb") as out:
            out.write(np.random.default_rng(seed).bytes(payload_bytes(rate)))
        part = os.path.join(work, "hidden.png")
        done = velmoor(binary, "hide", "--layout", layout, "-c", clean_path, "-k", KEY,
                       "-m", message, "-o", part, "-q", "--allow-jpeg-source")
        if done.returncode != 0:
            raise RuntimeError(f"hide {layout} {rate} {clean_path}: {done.stderr.decode()}")
        info = json.loads(velmoor(binary, "info", "--json", "-k", KEY, part).stdout)
        os.replace(part, hidden_path)
        return info.get("hidden_file", {}).get("length")


def make_crops(cache, most):
    """{photograph: [clean crop paths]}, written once into the cache."""
    made = {}
    for name in sorted(photographs.PHOTOGRAPHS):
        paths = []
        for i, pixels in enumerate(photographs.crops(photographs.never_jpeg(name), SIZE, most)):
            path = os.path.join(cache, f"{name}-{i}-clean.png")
            if not os.path.exists(path):
                Image.fromarray(pixels).save(path)
            paths.append(path)
        if paths:
            made[name] = paths
    return made


def hidden_path(clean_path, layout, rate):
    return clean_path.replace("-clean.png", f"-{layout}-{int(rate * 100)}.png")


def hide_all(binary, crops, workers=2):
    jobs = [(clean, hidden_path(clean, layout, rate), layout, rate, seed)
            for seed, (clean, layout, rate) in enumerate(
                (c, l, r) for paths in crops.values() for c in paths
                for l in LAYOUTS for r in RATES)]
    stored = {}
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for job, length in zip(jobs, pool.map(lambda j: hide(binary, *j), jobs)):
            if length is not None:
                stored.setdefault((job[2], job[3]), []).append(length)
    return stored


# ---- evaluation -------------------------------------------------------------------------------

def held_out_scores(x, y, groups):
    """Each photograph's crops scored by a detector trained on all the others."""
    scores = np.zeros(len(y))
    for g in np.unique(groups):
        test = groups == g
        model = make_pipeline(StandardScaler(), LogisticRegression(C=1.0, max_iter=2000))
        model.fit(x[~test], y[~test])
        scores[test] = model.decision_function(x[test])
    return scores


def auc_interval(y, scores, groups, resamples=2000, seed=1):
    rng = np.random.default_rng(seed)
    names = np.unique(groups)
    members = {g: np.flatnonzero(groups == g) for g in names}
    aucs = []
    for _ in range(resamples):
        picked = np.concatenate([members[g] for g in rng.choice(names, len(names))])
        if len(np.unique(y[picked])) == 2:
            aucs.append(roc_auc_score(y[picked], scores[picked]))
    return roc_auc_score(y, scores), np.percentile(aucs, 2.5), np.percentile(aucs, 97.5)


def feature_cache(cache, path, rows=None):
    """Features of a crop (or of its bottom `rows` rows), cached beside it."""
    stored = path + (f".rows{rows}" if rows else "") + ".spam.npy"
    if os.path.exists(stored):
        return np.load(stored)
    pixels = np.asarray(Image.open(path).convert("RGB"))
    value = features(pixels[-rows:] if rows else pixels)
    np.save(stored, value)
    return value


def detector_study(cache, crops):
    cases = [(layout, rate, None) for layout in LAYOUTS for rate in RATES]
    cases += [("classic", rate, record_rows(rate)) for rate in RATES]
    print("layout\trate\tread\tphotographs\tcrops\tAUC\t95 % interval")
    results = []
    for layout, rate, rows in cases:
        x, y, groups = [], [], []
        for name, paths in crops.items():
            for clean in paths:
                for label, path in ((0, clean), (1, hidden_path(clean, layout, rate))):
                    x.append(feature_cache(cache, path, rows))
                    y.append(label)
                    groups.append(name)
        x, y, groups = np.array(x), np.array(y), np.array(groups)
        auc, low, high = auc_interval(y, held_out_scores(x, y, groups), groups)
        read = f"bottom {rows} rows" if rows else "whole crop"
        print(f"{layout}\t{int(rate * 100)} %\t{read}\t{len(crops)}\t{len(y) // 2}\t"
              f"{auc:.3f}\t{low:.3f}-{high:.3f}", flush=True)
        results.append((layout, rate, read, auc, low, high))
    return results


# ---- the classic tests on adaptive hides of whole photographs ---------------------------------

@functools.lru_cache(maxsize=None)
def flagged_tests(binary, picture):
    report = json.loads(velmoor(binary, "analyse", "--json", picture).stdout)
    return {test for test in CLASSIC_TESTS if report["flagged"].get(test)}


def classic_tests(binary, cache):
    print("\nclassic tests on adaptive hides of whole photographs "
          "(flagged hidden / flagged clean / newly flagged)")
    jobs = []
    for seed, name in enumerate(sorted(photographs.PHOTOGRAPHS)):
        clean = photographs.never_jpeg(name)
        with Image.open(clean) as picture:
            values = 3 * picture.width * picture.height
        for rate in RATES:
            path = os.path.join(cache, f"whole-{name}-adaptive-{int(rate * 100)}.png")
            jobs.append((name, clean, path, rate, values, 1000 + seed))
    newly = {rate: [] for rate in RATES}
    counts = {rate: [0, 0] for rate in RATES}

    def run(job):
        name, clean, path, rate, values, seed = job
        if not os.path.exists(path):
            with tempfile.TemporaryDirectory() as work:
                message = os.path.join(work, "message.bin")
                with open(message, "wb") as out:
                    out.write(np.random.default_rng(seed).bytes(int(rate * values / 8)))
                part = os.path.join(work, "hidden.png")
                done = velmoor(binary, "hide", "-c", clean, "-k", KEY, "-m", message, "-o", part,
                               "-q", "--allow-jpeg-source")
                if done.returncode != 0:
                    return job, None, None
                os.replace(part, path)
        return job, flagged_tests(binary, clean), flagged_tests(binary, path)

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        for (name, _, _, rate, _, _), before, after in pool.map(run, jobs):
            if after is None:
                print(f"{name}\t{int(rate * 100)} %\trefused (too small for the envelope)")
                continue
            counts[rate][0] += bool(after)
            counts[rate][1] += bool(before)
            if after - before:
                newly[rate].append(f"{name}: {', '.join(sorted(after - before))}")
    for rate in RATES:
        print(f"{int(rate * 100)} %\t{counts[rate][0]}\t{counts[rate][1]}\t{len(newly[rate])}"
              + "".join(f"\n\t{line}" for line in newly[rate]))
    return sum(len(v) for v in newly.values())


def main():
    global KEY
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--velmoor", default=os.path.join(ROOT, "build/cli/velmoor"))
    parser.add_argument("--crops", type=int, default=16)
    parser.add_argument("--cache", default=os.path.join(ROOT, "build/spam-detector"))
    parser.add_argument("--classic-tests", action="store_true")
    # Another key picture hides every crop with other keys and other changes: a second look at
    # how far runs of the study differ. Give it its own cache folder.
    parser.add_argument("--key", default=KEY)
    options = parser.parse_args()
    KEY = options.key
    os.makedirs(options.cache, exist_ok=True)

    crops = make_crops(options.cache, options.crops)
    stored = hide_all(options.velmoor, crops)
    for (layout, rate), lengths in sorted(stored.items()):
        print(f"{layout} {int(rate * 100)} %: message {payload_bytes(rate)} bytes, stored "
              f"{min(lengths)}-{max(lengths)} bytes "
              f"({8 * max(lengths) / (3 * SIZE * SIZE):.3f} bits per value at most)")
    detector_study(options.cache, crops)
    if options.classic_tests:
        return 1 if classic_tests(options.velmoor, options.cache) else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
