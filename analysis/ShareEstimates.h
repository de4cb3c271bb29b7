// SPDX-License-Identifier: GPL-3.0-or-later
// Turns RS and sample-pair tallies into an estimate of the share of values whose lowest bit was
// replaced by random bits (0 for an untouched picture, 1 when every lowest bit was replaced).
#pragma once

#include <optional>

#include "analysis/LsbTallies.h"

namespace velmoor::analysis {

// Fridrich, Goljan and Du's estimate from the root of smaller magnitude of their quadratic.
// Nothing when the tallies cannot give one (fewer than 256 groups, or a picture so flat that
// every group is neither regular nor singular).
std::optional<double> rsEstimate(const RsCounts& counts);

// Dumitrescu, Wu and Wang's estimate, from the smaller root of the quadratic that follows from
// "as many pairs an odd distance apart have an odd larger value as an even one". Nothing from
// fewer than 256 pairs.
std::optional<double> spaEstimate(const SpaCounts& counts);

}  // namespace velmoor::analysis
