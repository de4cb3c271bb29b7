// SPDX-License-Identifier: GPL-3.0-or-later
// What changing a JPEG's quantized DCT coefficient costs, by UERD (Guo, Ni, Su, Tang and Shi,
// 2015): a coefficient's quantization step over the energy of its block and its eight neighbours.
// Much faster than J-UNIWARD, and measured somewhat less secure in the literature: an option.
#pragma once

#include <vector>

#include "adaptive/jpeg/CoefficientCosts.h"
#include "image/JpegCoefficients.h"

namespace velmoor::adaptive::jpeg {

// cost(b, i, j) = q_ij / (E(b) + (sum of E over b's eight neighbours) / 4), where E(b) is the sum
// of |q_ij * coefficient| over b's AC coefficients; the DC coefficient is priced with the mean of
// the two lowest AC steps, (q_01 + q_10) / 2. Neighbours beyond an edge are mirrored (a block at
// the edge is its own neighbour there). Where a block and its neighbours are all flat, the cost is
// +infinity: no change there goes unseen.
CoefficientCosts uerdCosts(const image::CoefficientPlane& plane,
                           const JpegCostOptions& options = {});
std::vector<CoefficientCosts> uerdCosts(const image::JpegCoefficients& picture,
                                        const JpegCostOptions& options = {});

}  // namespace velmoor::adaptive::jpeg
