// SPDX-License-Identifier: GPL-3.0-or-later
// The choices every JPEG cost function shares: DC coefficients and the coefficient range.
#include "adaptive/jpeg/CoefficientCosts.h"

#include <limits>

namespace velmoor::adaptive::jpeg {

CoefficientCosts bothDirections(std::vector<float> costs, const image::CoefficientPlane& plane,
                                const JpegCostOptions& options) {
  constexpr float kForbidden = std::numeric_limits<float>::infinity();
  if (!options.includeDc)
    for (std::size_t n = 0; n < costs.size(); n += image::kBlockCoefficients) costs[n] = kForbidden;
  CoefficientCosts result{costs, std::move(costs)};
  for (std::size_t n = 0; n < plane.coefficients.size(); ++n) {
    if (plane.coefficients[n] >= image::kGreatestCoefficient) result.plus[n] = kForbidden;
    if (plane.coefficients[n] <= image::kLeastCoefficient) result.minus[n] = kForbidden;
  }
  return result;
}

}  // namespace velmoor::adaptive::jpeg
