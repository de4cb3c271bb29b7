// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ClippedSteps.h"

#include <algorithm>
#include <array>

namespace velmoor::analysis {

std::optional<double> clippedStepRatio(std::span<const std::uint8_t> rows) {
  std::array<std::uint64_t, 256> histogram{};
  for (const std::uint8_t value : rows) ++histogram[value];
  // Values `steps` inward from the end `end` (0 or 255).
  const auto at = [&](int end, int steps) { return histogram[end == 0 ? steps : 255 - steps]; };
  std::optional<double> ratio;
  for (const int end : {0, 255}) {
    // The three values at the end keep their sum under any writing (±1 keeps them within 0..3),
    // and a clipped spike holds several times the three beyond them.
    const std::uint64_t spike = at(end, 0) + at(end, 1) + at(end, 2);
    const std::uint64_t beyond = at(end, 3) + at(end, 4) + at(end, 5);
    if (spike < kMinimumClippedValues ||
        static_cast<double>(spike) < kMinimumClippedShare * static_cast<double>(rows.size()) ||
        spike < kSpikeOverBeyond * beyond || at(end, 0) == 0)
      continue;
    const double reading = static_cast<double>(at(end, 1)) / static_cast<double>(at(end, 0));
    ratio = std::max(ratio.value_or(reading), reading);
  }
  return ratio;
}

}  // namespace velmoor::analysis
