// SPDX-License-Identifier: GPL-3.0-or-later
// The classic attacks on a JPEG file's own quantized DCT coefficients, read without decoding the
// file to pixels by a codec:
//  - Westfeld and Pfitzmann's chi-square attack on the pairs of AC values (2k, 2k+1) that
//    replacing lowest bits swaps, along the file's blocks in order, as the sequential tools
//    embed; values 0 and 1 are left out, as those tools leave them alone.
//  - Fridrich's calibrated histogram: the luminance decompressed, cropped by 4 pixels each way
//    and compressed again with the same quantization table gives an estimate of the cover's
//    histograms, which a hide has not touched; the three lowest-frequency AC modes' histograms
//    are compared with it under ±1 changes, for the share of coefficients changed.
#pragma once

#include <optional>

#include "image/JpegCoefficients.h"

namespace velmoor::analysis {

// The share of the file's blocks (0..1), luminance first, from the first block on, over which
// every tested prefix keeps the chi-square probability at or above kChiSquareProbability.
double coefficientChiSquareRun(const image::JpegCoefficients& photograph);

// The estimated share of the first component's nonzero AC coefficients of frequencies (0,1),
// (1,0) and (1,1) whose magnitude shrank by one, against the calibrated estimate of the clean
// ones: about 0 for a clean file (give or take the scatter the threshold allows for).
// Empty when the component has too few blocks to count.
std::optional<double> calibratedChangeShare(const image::JpegCoefficients& photograph);

}  // namespace velmoor::analysis
