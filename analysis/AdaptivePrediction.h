// SPDX-License-Identifier: GPL-3.0-or-later
// What the classic tests would read after a hide in the adaptive layout. The hide itself is run
// on a copy of the carrier, with its real HILL costs and syndrome-trellis code, under random keys
// and with random bytes (whitened bytes look random, so no key is needed), and the copy is read
// like any picture. Unlike the classic record's, an adaptive hide touches the whole picture, so
// each seed costs a whole hide.
#pragma once

#include <cstdint>

#include "analysis/Detectability.h"
#include "image/Image.h"

namespace velmoor::analysis {

// Whether a carrier takes `storedBytes` in the adaptive layout: the bytes the layout stores,
// the envelope included, as `info` counts the layout's capacity.
PredictionRefusal checkAdaptivePrediction(const image::Image& carrier, std::uint64_t storedBytes);

// A truecolour copy of the carrier after an adaptive hide of `storedBytes` random bytes; the
// keys, the bytes and the steps' directions all come from `seed`.
image::Image hideRandomAdaptively(const image::Image& carrier, std::uint64_t storedBytes,
                                  std::uint64_t seed);

// The readings after hiding: `after` from the first seed, the spread over seeds seed ..
// seed + kSpreadSeeds - 1. The strip is read over the rows a classic record of the same payload
// fills, so that both layouts are read where someone who knows the classic record looks.
// checkAdaptivePrediction must have said None.
Prediction predictAdaptiveHiding(const image::Image& carrier, std::uint32_t storedBytes,
                                 std::uint64_t seed = kDefaultSeed);

}  // namespace velmoor::analysis
