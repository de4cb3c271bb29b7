// SPDX-License-Identifier: GPL-3.0-or-later
// What changing a JPEG's quantized DCT coefficient by +1 or -1 costs, by J-UNIWARD (Holub,
// Fridrich and Denemark, 2014): the change's effect on three directional wavelet residuals (LH,
// HL, HH of the Daubechies-8 wavelet) of the decompressed picture, each weighed by how little the
// residual already holds there. Changes in textured areas are cheap, in smooth ones dear.
#pragma once

#include <vector>

#include "image/JpegCoefficients.h"

namespace velmoor::adaptive::jpeg {

// Added to every residual's magnitude: keeps costs finite where the picture is flat.
inline constexpr double kJUniwardStabiliser = 1.0 / 64;

struct JUniwardOptions {
  // The DC coefficients take part unless this is false; then moving one is forbidden. The
  // published method includes them: a DC change moves a whole block's brightness, which the
  // wavelet residuals see only at the block's edges, and its cost says so.
  bool includeDc = true;
};

// The costs of one component, index for index as its CoefficientPlane holds its coefficients.
// A move that would leave the coefficient range (kLeastCoefficient to kGreatestCoefficient), or
// that the options forbid, costs +infinity.
struct CoefficientCosts {
  std::vector<float> plus;
  std::vector<float> minus;
};

// Each component on its own, at its own resolution with its own quantization table: luminance and
// chrominance alike.
CoefficientCosts jUniwardCosts(const image::CoefficientPlane& plane,
                               const JUniwardOptions& options = {});
std::vector<CoefficientCosts> jUniwardCosts(const image::JpegCoefficients& picture,
                                            const JUniwardOptions& options = {});

}  // namespace velmoor::adaptive::jpeg
