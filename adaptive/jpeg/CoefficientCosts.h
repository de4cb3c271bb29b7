// SPDX-License-Identifier: GPL-3.0-or-later
// What a JPEG cover's cost functions hand the layout: for every quantized DCT coefficient, the
// cost of moving it by +1 and by -1, and the choices every cost function shares.
#pragma once

#include <vector>

#include "image/JpegCoefficients.h"

namespace velmoor::adaptive::jpeg {

struct JpegCostOptions {
  // The DC coefficients take part unless this is false; then moving one is forbidden. Both
  // published cost functions include them: a DC change moves a whole block's brightness, and
  // their costs weigh it as such (J-UNIWARD sees it at the block's edges in its residuals, UERD
  // prices it as a low frequency).
  bool includeDc = true;
};

// The costs of one component, index for index as its CoefficientPlane holds its coefficients.
// A move that would leave the coefficient range (kLeastCoefficient to kGreatestCoefficient), or
// that the options forbid, costs +infinity.
struct CoefficientCosts {
  std::vector<float> plus;
  std::vector<float> minus;
};

// From one cost per coefficient, the same both ways: the two directions, with the DC
// coefficients as the options say and the moves beyond the range forbidden.
CoefficientCosts bothDirections(std::vector<float> costs, const image::CoefficientPlane& plane,
                                const JpegCostOptions& options);

}  // namespace velmoor::adaptive::jpeg
