// SPDX-License-Identifier: GPL-3.0-or-later
// UERD's costs: block energies, then each block's neighbourhood, then step over neighbourhood.
#include "adaptive/jpeg/UerdCosts.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmoor::adaptive::jpeg {
namespace {

using image::CoefficientPlane;
using image::kBlockCoefficients;

// E(b) for every block, row by row.
std::vector<double> blockEnergies(const CoefficientPlane& plane) {
  std::vector<double> energies(std::size_t{plane.widthInBlocks} * plane.heightInBlocks);
  for (std::size_t b = 0; b < energies.size(); ++b) {
    // Relies on the coefficients lying block after block, kBlockCoefficients apiece, so that b is
    // also by * width + bx, the index uerdCosts looks the energies up by.
    const std::int16_t* block = plane.coefficients.data() + b * kBlockCoefficients;
    double energy = 0;
    // Steps of 10 and 12 with coefficients 3 and -2 add 30 + 24 = 54. The terms are never
    // negative, so energies cannot cancel each other out.
    for (std::size_t k = 1; k < kBlockCoefficients; ++k)
      energy += std::abs(double{1} * block[k]) * plane.quantization[k];
    energies[b] = energy;
  }
  return energies;
}

// Block index i, mirrored into 0..n-1 one block beyond either edge.
std::uint32_t mirrored(std::int64_t i, std::uint32_t n) {
  // Clamping equals mirroring only because callers go a single block beyond: -1 gives 0 and n
  // gives n - 1. The index is signed and 64 bits wide so that 0 - 1 stays below zero.
  return static_cast<std::uint32_t>(i < 0 ? 0 : i >= n ? n - 1 : i);
}

}  // namespace

CoefficientCosts uerdCosts(const CoefficientPlane& plane, const JpegCostOptions& options) {
  const std::vector<double> energies = blockEnergies(plane);
  std::array<double, kBlockCoefficients> steps{};
  for (std::size_t k = 0; k < kBlockCoefficients; ++k) steps[k] = plane.quantization[k];
  // Entries 1 and 8 are the first step to the right and the first one down in the 8 x 8 table;
  // steps of 11 and 12 give 11.5. This must follow the loop above, which fills in the DC's own
  // step.
  steps[0] = (steps[1] + steps[8]) / 2;
  std::vector<float> costs(plane.coefficients.size());
  const std::uint32_t width = plane.widthInBlocks, height = plane.heightInBlocks;
  for (std::uint32_t by = 0; by < height; ++by)
    for (std::uint32_t bx = 0; bx < width; ++bx) {
      // A plane of a single block meets itself eight times here, so its energy E becomes E + 8E /
      // 4 = 3E.
      double neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx || dy)
            neighbours += energies[std::size_t{mirrored(std::int64_t{by} + dy, height)} * width +
                                   mirrored(std::int64_t{bx} + dx, width)];
      const double energy = energies[std::size_t{by} * width + bx] + neighbours / 4;
      float* out = costs.data() + plane.blockOffset(bx, by);
      // The zero test covers the whole block at once, since its 64 coefficients share one energy;
      // it also keeps the division from ever seeing a zero.
      for (std::size_t k = 0; k < kBlockCoefficients; ++k)
        out[k] = energy > 0 ? static_cast<float>(steps[k] / energy)
                            : std::numeric_limits<float>::infinity();
    }
  return bothDirections(std::move(costs), plane, options);
}

std::vector<CoefficientCosts> uerdCosts(const image::JpegCoefficients& picture,
                                        const JpegCostOptions& options) {
  std::vector<CoefficientCosts> costs;
  for (const CoefficientPlane& plane : picture.planes()) costs.push_back(uerdCosts(plane, options));
  return costs;
}

}  // namespace velmoor::adaptive::jpeg
