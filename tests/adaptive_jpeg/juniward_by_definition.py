#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""J-UNIWARD's costs straight from their definition, to check the separable version against.

Reads one component from the file named first: a line "width_in_blocks height_in_blocks", a
line of the 64 quantization steps in natural order, then every coefficient, blocks row by row
and 64 to a block. For each block named after it as "x,y", prints that block's 64 costs of a +1
change on one line: for each of the three Daubechies-8 filters (LH, HL, HH), the change's effect
on the whole filtered picture, divided by 2^-6 plus the filtered picture's magnitude, summed. The
picture is decompressed in floating point and mirrored 16 pixels beyond each edge; the change is
not mirrored. No separable filtering and no windows: the whole picture every time.
"""
import sys

import numpy as np

HIGH = np.array([-0.0544158422, 0.3128715909, -0.6756307363, 0.5853546837, 0.0158291053,
                 -0.2840155430, -0.0004724846, 0.1287474266, 0.0173693010, -0.0440882539,
                 -0.0139810279, 0.0087460940, 0.0048703530, -0.0003917404, -0.0006754494,
                 -0.0001174768])
LOW = np.array([(-1) ** n * HIGH[15 - n] for n in range(16)])
# Rows of each kernel run down the picture: LH is low-pass vertically, high-pass horizontally.
FILTERS = [np.outer(LOW, HIGH), np.outer(HIGH, LOW), np.outer(HIGH, HIGH)]
SIGMA = 2.0 ** -6
PAD = 16


def correlate(picture, kernel):
    """out[y, x] = sum over m, n of kernel[m, n] * picture[y + m, x + n], where the kernel fits."""
    rows = picture.shape[0] - kernel.shape[0] + 1
    columns = picture.shape[1] - kernel.shape[1] + 1
    out = np.zeros((rows, columns))
    for m in range(kernel.shape[0]):
        for n in range(kernel.shape[1]):
            out += kernel[m, n] * picture[m:m + rows, n:n + columns]
    return out


def dct_basis():
    """The orthonormal 8-point DCT: basis[i, t] for frequency i at pixel t."""
    t = np.arange(8)
    basis = np.sqrt(2 / 8) * np.cos((2 * t[None, :] + 1) * t[:, None] * np.pi / 16)
    basis[0] /= np.sqrt(2)
    return basis


def main():
    with open(sys.argv[1]) as source:
        width, height = (int(v) for v in source.readline().split())
        steps = np.array([float(v) for v in source.readline().split()]).reshape(8, 8)
        coefficients = np.array([float(v) for v in source.read().split()])
    blocks = coefficients.reshape(height, width, 8, 8) * steps
    basis = dct_basis()
    pixels = np.zeros((height * 8, width * 8))
    for by in range(height):
        for bx in range(width):
            pixels[by * 8:by * 8 + 8, bx * 8:bx * 8 + 8] = basis.T @ blocks[by, bx] @ basis
    padded = np.pad(pixels, PAD, mode="symmetric")
    weights = [1 / (SIGMA + np.abs(correlate(padded, kernel))) for kernel in FILTERS]
    for name in sys.argv[2:]:
        bx, by = (int(v) for v in name.split(","))
        costs = []
        for k in range(64):
            i, j = divmod(k, 8)
            change = np.zeros_like(padded)
            change[PAD + by * 8:PAD + by * 8 + 8, PAD + bx * 8:PAD + bx * 8 + 8] = (
                steps[i, j] * np.outer(basis[i], basis[j]))
            costs.append(sum(np.sum(np.abs(correlate(change, kernel)) * weight)
                             for kernel, weight in zip(FILTERS, weights)))
        print(" ".join(f"{c:.9g}" for c in costs))


if __name__ == "__main__":
    main()
