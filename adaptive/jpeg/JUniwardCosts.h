// SPDX-License-Identifier: GPL-3.0-or-later
// What changing a JPEG's quantized DCT coefficient by +1 or -1 costs, by J-UNIWARD (Holub,
// Fridrich and Denemark, 2014): the change's effect on three directional wavelet residuals (LH,
// HL, HH of the Daubechies-8 wavelet) of the decompressed picture, each weighed by how little the
// residual already holds there. Changes in textured areas are cheap, in smooth ones dear.
#pragma once

#include <vector>

#include "adaptive/jpeg/CoefficientCosts.h"
#include "image/JpegCoefficients.h"

namespace velmoor::adaptive::jpeg {

// Added to every residual's magnitude: keeps costs finite where the picture is flat.
inline constexpr double kJUniwardStabiliser = 1.0 / 64;

// Each component on its own, at its own resolution with its own quantization table: luminance and
// chrominance alike. Throws std::bad_alloc when memory runs out.
CoefficientCosts jUniwardCosts(const image::CoefficientPlane& plane,
                               const JpegCostOptions& options = {});
std::vector<CoefficientCosts> jUniwardCosts(const image::JpegCoefficients& picture,
                                            const JpegCostOptions& options = {});

}  // namespace velmoor::adaptive::jpeg
