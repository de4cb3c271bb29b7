#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# How well a trained DCT-domain detector tells JPEG photographs that hide a file from clean ones,
# for the jpeg layout (the real `velmoor hide`) and for `steghide embed` of the same payload.
#
#   bench/jpeg-detector.py [--velmoor PATH] [--cache FOLDER] [--workers N] [--photographs NAME...]
#
# Covers: every never-JPEG photograph of bench/photographs.py, whole (cut to a multiple of 16
# pixels each way, so that no block or MCU is padding), saved by Pillow (libjpeg-turbo) as
# baseline 4:2:0 JPEGs at qualities 75 and 95 with the standard tables. Whole photographs rather
# than crops: a 512 x 512 crop at quality 75 has about 30 000-50 000 nonzero AC coefficients,
# too few for 0.05 bits per one once the envelope's fixed ~360 bytes are paid.
#
# Payloads: for a rate r in bits per nonzero AC coefficient (N_AC, from `velmoor info`), the
# bytes stored are floor(r N_AC / 8), envelope included: the message file is that minus the
# envelope's cost (measured by one probe hide, then checked per hide with `velmoor info -k`), of
# random bytes. A photograph too small for a rate (message under 1 byte) is skipped for that
# rate and counted. steghide embeds a random file of as many bytes as Velmoor stored (the same
# bits in the same JPEG, its own small header on top): `steghide embed -Z -N` (no compression,
# which random bytes cannot gain from, and no embedded name; its default rijndael-128 encryption
# kept), with a passphrase.
#
# Detector: DCTR (Holub and Fridrich 2015): the luminance decompressed from the coefficients
# without rounding or clipping, filtered by the 64 8x8 DCT basis patterns (valid part only),
# |residual| / q rounded and truncated at T = 4 with q = 8 (2 - Q / 50), one histogram per
# filter and 8x8 phase of the filtered pixel, phases merged by the mirror symmetry a <-> 8 - a
# each way (25 groups): 64 x 25 x 5 = 8000 features. Classifier: an ensemble of 51 Fisher linear
# discriminants on random subspaces of 300 standardised features with a ridge of 1 (the usual
# classifier for rich JPEG features, written out here because scikit-learn has none), its
# score the sum of the learners' normalised projections; and L2 logistic regression on
# standardised features (C = 1), as bench/spam-detector.py. Both are fixed in advance, not tuned
# on these photographs, so every photograph takes part and the held-out third is not set apart.
# Separate models per quality, rate and tool, on the photographs both tools hid in.
# Evaluation: leave one photograph out (its clean and hidden JPEG held out together), AUC of the
# held-out scores, 95 % interval from 2000 bootstrap resamples of the photographs (as
# bench/spam-detector.py; a photograph drawn twice also pairs its hidden JPEG with its own clean
# copy, which a detector tells apart best, so the interval leans above the AUC).
#
# Also printed: the stored rate actually reached, the CPU seconds of every hide (each tool into
# the same JPEGs), and the DCTR filters whose histograms move most under a jpeg-layout hide.
# JPEGs, hides, their records and features are cached, so a second run only trains.
#
# Needs python3-numpy, python3-scipy, python3-sklearn, python3-pil, steghide and the
# photographs' packages (scripts/install-deps.sh --bench).
import argparse
import concurrent.futures
import importlib.util
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view
from PIL import Image
from scipy.fft import idctn
from sklearn.linear_model import LogisticRegression
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "docs"))
import jpeg_coefficients  # noqa: E402
import photographs  # noqa: E402


def _spam_detector():
    """bench/spam-detector.py, for its bootstrap interval over photographs."""
    spec = importlib.util.spec_from_file_location(
        "spam_detector", os.path.join(ROOT, "bench", "spam-detector.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


auc_interval = _spam_detector().auc_interval

KEY = os.path.join(ROOT, "examples/key.jpg")
PASSPHRASE = "jpeg detector study"
QUALITIES = (75, 95)
RATES = (0.05, 0.1, 0.2)
TOOLS = ("velmoor", "steghide")
T = 4
MESSAGE_NAME = "message.bin"

# ---- features ---------------------------------------------------------------------------------

# The 1-D DCT basis, orthonormal: the 8x8 pattern (k, l) is the outer product of rows k and l.
BASIS = np.array([[(np.sqrt(0.5) if k == 0 else 1.0) / 2 * np.cos(np.pi * k * (2 * m + 1) / 16)
                   for m in range(8)] for k in range(8)])
# Phase a and 8 - a see mirrored neighbourhoods of the block grid.
PHASE_GROUP = np.array([0, 1, 2, 3, 4, 3, 2, 1])


def luminance(path):
    """The first component decompressed from its coefficients, neither rounded nor clipped."""
    with open(path, "rb") as source:
        y = jpeg_coefficients.read_coefficients(source.read())[0]
    blocks = (y.coefficients * y.quantization.astype(np.float64)).reshape(
        y.height_in_blocks, y.width_in_blocks, 8, 8)
    pixels = idctn(blocks, axes=(2, 3), norm="ortho") + 128
    return pixels.transpose(0, 2, 1, 3).reshape(8 * y.height_in_blocks, 8 * y.width_in_blocks)


def dctr(pixels, quality):
    """The 8000 DCTR features of a decompressed luminance (rows and columns multiples of 8)."""
    q = 8 * (2 - quality / 50) if quality >= 50 else 8 * 50 / quality
    rows = PHASE_GROUP[np.arange(pixels.shape[0] - 7) % 8]
    cols = PHASE_GROUP[np.arange(pixels.shape[1] - 7) % 8]
    group = ((rows[:, None] * 5 + cols[None, :]) * 5).ravel()
    # Separable: every horizontal pattern first, then each result through every vertical one.
    across = sliding_window_view(pixels, 8, axis=1) @ BASIS.T  # (H, W - 7, l)
    features = np.zeros((8, 8, 25, 5))
    for l in range(8):
        residuals = sliding_window_view(across[:, :, l], 8, axis=0) @ BASIS.T  # (H-7, W-7, k)
        for k in range(8):
            level = np.minimum(np.rint(np.abs(residuals[:, :, k]) / q), T).astype(np.int64)
            counts = np.bincount(group + level.ravel(), minlength=125).reshape(25, 5)
            features[k, l] = counts / counts.sum(axis=1, keepdims=True)
    return features.ravel()


def cached_features(path, quality):
    stored = path + ".dctr.npy"
    if not os.path.exists(stored):
        np.save(stored + ".part.npy", dctr(luminance(path), quality))
        os.replace(stored + ".part.npy", stored)
    return np.load(stored)


# ---- covers and hides -------------------------------------------------------------------------

def timed(*command):
    """Runs a command, reaped by wait4 so that its own CPU time (user + system) is known."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen(command, stdout=out, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return (subprocess.CompletedProcess(command, child.returncode, out.read(), err.read()),
                usage.ru_utime + usage.ru_stime)


def info(binary, *args):
    done = subprocess.run([binary, "info", "--json", *args], capture_output=True, check=False)
    return json.loads(done.stdout or b"{}")


def make_covers(cache, quality, names):
    """{photograph: clean JPEG path} at this quality, written once."""
    covers = {}
    for name in names:
        path = os.path.join(cache, f"{name}-q{quality}-clean.jpg")
        if not os.path.exists(path):
            picture = Image.open(photographs.never_jpeg(name)).convert("RGB")
            picture = picture.crop((0, 0, picture.width // 16 * 16, picture.height // 16 * 16))
            picture.save(path + ".part.jpg", quality=quality, subsampling=2)
            os.replace(path + ".part.jpg", path)
        covers[name] = path
    return covers


def hidden_path(clean, tool, rate):
    return clean.replace("-clean.jpg", f"-{tool}-{rate:g}.jpg")


def envelope_cost(binary, cache, clean):
    """The bytes the envelope adds to a message file named MESSAGE_NAME, by one probe hide."""
    with tempfile.TemporaryDirectory() as work:
        message = os.path.join(work, MESSAGE_NAME)
        with open(message, "wb") as out:
            out.write(np.random.default_rng(0).bytes(200))
        probe = os.path.join(work, "probe.jpg")
        done = subprocess.run([binary, "hide", "-c", clean, "-k", KEY, "-m", message, "-o", probe,
                               "-q"], capture_output=True, check=False)
        if done.returncode != 0:
            raise RuntimeError(f"probe hide into {clean}: {done.stderr.decode()}")
        return info(binary, "-k", KEY, probe)["hidden_file"]["length"] - 200


def hide_pair(binary, clean, rate, overhead, seed):
    """Hides `rate` with both tools into `clean`; returns the record (cached beside the hides)."""
    record_path = hidden_path(clean, "record", rate) + ".json"
    if os.path.exists(record_path):
        with open(record_path) as source:
            return json.load(source)
    nonzero_ac = info(binary, clean)["nonzero_ac_coefficients"]
    target = int(rate * nonzero_ac / 8)
    record = {"nonzero_ac": nonzero_ac, "target": target}
    rng = np.random.default_rng(seed)
    with tempfile.TemporaryDirectory() as work:
        message = os.path.join(work, MESSAGE_NAME)
        length = target - overhead
        while length >= 1 and "velmoor" not in record:
            with open(message, "wb") as out:
                out.write(rng.bytes(length))
            part = os.path.join(work, "velmoor.jpg")
            done, cpu = timed(binary, "hide", "-c", clean, "-k", KEY, "-m", message, "-o", part,
                              "-q")
            if done.returncode == 0:
                stored = info(binary, "-k", KEY, part)["hidden_file"]["length"]
                os.replace(part, hidden_path(clean, "velmoor", rate))
                record["velmoor"] = {"message": length, "stored": stored, "cpu": cpu}
            elif b"too" in done.stderr.lower() or b"capacity" in done.stderr.lower():
                length -= 16  # the envelope took a few bytes more than the probe's
            else:
                raise RuntimeError(f"velmoor hide {rate} {clean}: {done.stderr.decode()}")
        if "velmoor" in record:
            with open(message, "wb") as out:
                out.write(rng.bytes(record["velmoor"]["stored"]))
            part = os.path.join(work, "steghide.jpg")
            done, cpu = timed("steghide", "embed", "-cf", clean, "-ef", message, "-sf", part,
                              "-p", PASSPHRASE, "-Z", "-N", "-q", "-f")
            if done.returncode == 0:
                os.replace(part, hidden_path(clean, "steghide", rate))
                record["steghide"] = {"message": record["velmoor"]["stored"], "cpu": cpu}
            else:
                record["steghide_refused"] = done.stderr.decode().strip()
    with open(record_path, "w") as out:
        json.dump(record, out)
    return record


def hide_all(binary, cache, covers_by_quality, workers):
    largest = max(covers_by_quality[QUALITIES[-1]].values(), key=os.path.getsize)
    overhead = envelope_cost(binary, cache, largest)
    print(f"envelope: {overhead} bytes besides a message file named {MESSAGE_NAME}")
    jobs = [(quality, name, rate) for quality in QUALITIES
            for name in sorted(covers_by_quality[quality]) for rate in RATES]
    records = {}
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        done = pool.map(lambda job, seed: hide_pair(binary, covers_by_quality[job[0]][job[1]],
                                                    job[2], overhead, seed),
                        jobs, range(len(jobs)))
        for job, record in zip(jobs, done):
            records[job] = record
    return records


# ---- classifiers and evaluation ---------------------------------------------------------------

def fld_ensemble_scores(train_x, train_y, test_x, seed, learners=51, subspace=300, ridge=1.0):
    """Sum of the normalised projections of Fisher discriminants on random feature subspaces."""
    mean, spread = train_x.mean(axis=0), train_x.std(axis=0)
    spread[spread == 0] = 1
    train_x, test_x = (train_x - mean) / spread, (test_x - mean) / spread
    rng = np.random.default_rng(seed)
    scores = np.zeros(len(test_x))
    for _ in range(learners):
        chosen = rng.choice(train_x.shape[1], subspace, replace=False)
        clean, hidden = train_x[train_y == 0][:, chosen], train_x[train_y == 1][:, chosen]
        within = np.cov(clean, rowvar=False, bias=True) + np.cov(hidden, rowvar=False, bias=True)
        direction = np.linalg.solve(within + ridge * np.eye(subspace),
                                    hidden.mean(axis=0) - clean.mean(axis=0))
        projected = train_x[:, chosen] @ direction
        middle = (projected[train_y == 0].mean() + projected[train_y == 1].mean()) / 2
        scores += (test_x[:, chosen] @ direction - middle) / (projected.std() or 1)
    return scores


def logistic_scores(train_x, train_y, test_x, seed):
    model = make_pipeline(StandardScaler(), LogisticRegression(C=1.0, max_iter=5000))
    model.fit(train_x, train_y)
    return model.decision_function(test_x)


CLASSIFIERS = {"ensemble": fld_ensemble_scores, "logistic": logistic_scores}


def held_out_scores(classifier, x, y, groups):
    """Each photograph's JPEGs scored by a detector trained on all the others."""
    scores = np.zeros(len(y))
    for seed, g in enumerate(np.unique(groups)):
        test = groups == g
        scores[test] = classifier(x[~test], y[~test], x[test], seed)
    return scores


def telling_filters(clean, hidden, most=3):
    """The DCTR filters (k, l) whose features move most consistently under a hide: the largest
    paired t statistic over photographs of any of their 125 features."""
    difference = (hidden - clean).reshape(len(clean), 64, 125)
    spread = difference.std(axis=0, ddof=1)
    t = np.divide(difference.mean(axis=0) * np.sqrt(len(clean)), spread,
                  out=np.zeros_like(spread), where=spread > 0)
    strongest = np.abs(t).max(axis=1)
    return [(divmod(int(f), 8), float(strongest[f])) for f in np.argsort(-strongest)[:most]]


# ---- the study --------------------------------------------------------------------------------

def features_all(covers_by_quality, records, workers):
    paths = []
    for (quality, name, rate), record in records.items():
        clean = covers_by_quality[quality][name]
        paths += [(clean, quality)] + [(hidden_path(clean, tool, rate), quality)
                                       for tool in TOOLS if tool in record]
    paths = sorted(set(p for p in paths if not os.path.exists(p[0] + ".dctr.npy")))
    print(f"features of {len(paths)} JPEGs to compute", flush=True)
    with concurrent.futures.ProcessPoolExecutor(workers) as pool:
        list(pool.map(cached_features, *zip(*paths))) if paths else None


def rate_summary(records):
    print("\nquality\trate\tphotographs hidden\ttoo small\tsteghide refused\t"
          "stored bits per nonzero AC (min-max)\tmessage bytes (min-max)")
    for quality in QUALITIES:
        for rate in RATES:
            cases = [r for (q, _, ra), r in records.items() if q == quality and ra == rate]
            hidden = [r for r in cases if "velmoor" in r]
            stored = [8 * r["velmoor"]["stored"] / r["nonzero_ac"] for r in hidden]
            messages = [r["velmoor"]["message"] for r in hidden]
            refused = sum("steghide_refused" in r for r in cases)
            print(f"{quality}\t{rate:g}\t{len(hidden)}\t{len(cases) - len(hidden)}\t{refused}\t"
                  f"{min(stored):.3f}-{max(stored):.3f}\t{min(messages)}-{max(messages)}")


def cpu_summary(records, covers_by_quality):
    print("\nCPU seconds of one hide, both tools into the same JPEG (user + system)")
    print("| JPEG | rate | velmoor hide | steghide embed |\n|---|---|---|---|")
    for quality in QUALITIES:
        largest = max(covers_by_quality[quality],
                      key=lambda n: records[(quality, n, RATES[1])]["nonzero_ac"])
        for rate in RATES:
            r = records[(quality, largest, rate)]
            cpus = [f"{r[t]['cpu']:.2f}" if t in r else "-" for t in TOOLS]
            print(f"| {largest}, quality {quality}, {r['nonzero_ac']} nonzero AC | {rate:g} | "
                  f"{cpus[0]} | {cpus[1]} |")
    for tool in TOOLS:
        cpus = [r[tool]["cpu"] for r in records.values() if tool in r]
        print(f"{tool}: {len(cpus)} hides, median {np.median(cpus):.3f} s, "
              f"total {sum(cpus):.1f} s of CPU")


def detector_study(covers_by_quality, records):
    table = {}
    print("\nquality\trate\ttool\tphotographs\tclassifier\tAUC\t95 % interval", flush=True)
    for quality in QUALITIES:
        for rate in RATES:
            # Both tools on the same photographs: those steghide also took.
            names = sorted(n for (q, n, ra), r in records.items()
                           if q == quality and ra == rate and all(t in r for t in TOOLS))
            clean = np.array([cached_features(covers_by_quality[quality][n], quality)
                              for n in names])
            for tool in TOOLS:
                hidden = np.array([cached_features(
                    hidden_path(covers_by_quality[quality][n], tool, rate), quality)
                    for n in names])
                x = np.concatenate([clean, hidden])
                y = np.repeat([0, 1], len(names))
                groups = np.array(names + names)
                for label, classifier in CLASSIFIERS.items():
                    auc = auc_interval(y, held_out_scores(classifier, x, y, groups), groups)
                    table[(quality, rate, tool, label)] = (*auc, len(names))
                    print(f"{quality}\t{rate:g}\t{tool}\t{len(names)}\t{label}\t{auc[0]:.3f}\t"
                          f"{auc[1]:.3f}-{auc[2]:.3f}", flush=True)
                if tool == "velmoor":
                    moved = ", ".join(f"({k},{l}) t={t:.1f}"
                                      for (k, l), t in telling_filters(clean, hidden))
                    print(f"\t\tfilters moved most by the jpeg layout: {moved}")
    return table


def markdown(table):
    print("\n| quality | bits per nonzero AC | photographs | velmoor (jpeg layout): ensemble "
          "| logistic | steghide: ensemble | logistic |")
    print("|---|---|---|---|---|---|---|")
    for quality in QUALITIES:
        for rate in RATES:
            cells = [f"{auc:.3f} ({low:.3f}-{high:.3f})" for tool in TOOLS
                     for auc, low, high, _ in [table[(quality, rate, tool, label)]
                                               for label in CLASSIFIERS]]
            count = table[(quality, rate, TOOLS[0], "ensemble")][3]
            print(f"| {quality} | {rate:g} | {count} | " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--velmoor", default=os.path.join(ROOT, "build/cli/velmoor"))
    parser.add_argument("--cache", default=os.path.join(ROOT, "build/jpeg-detector"))
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--photographs", nargs="+", metavar="NAME",
                        help="only these photographs (a quick check; the study takes all)")
    options = parser.parse_args()
    os.makedirs(options.cache, exist_ok=True)

    names = options.photographs or sorted(photographs.PHOTOGRAPHS)
    covers = {quality: make_covers(options.cache, quality, names) for quality in QUALITIES}
    records = hide_all(options.velmoor, options.cache, covers, options.workers)
    rate_summary(records)
    cpu_summary(records, covers)
    features_all(covers, records, options.workers)
    markdown(detector_study(covers, records))
    return 0


if __name__ == "__main__":
    sys.exit(main())
