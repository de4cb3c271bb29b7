// SPDX-License-Identifier: GPL-3.0-or-later
// What a prediction hides instead of a user's file: random bytes under random keys, and the coin
// flips of the steps' directions, all from one seed. Whitened bytes look random, so no real key
// is needed to read what a hide of that size does to a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "adaptive/LayoutKeys.h"
#include "carrier/RandomBits.h"

namespace velmoor::analysis {

struct RandomHide {
  RandomHide(std::uint64_t seed, std::uint64_t storedBytes) : random(seed), payload(storedBytes) {
    random.fill(keys.order);
    random.fill(keys.whitening);
    random.fill(payload);
  }
  carrier::SeededRandomBits random;  // then the directions' coins
  adaptive::LayoutKeys keys;
  std::vector<std::uint8_t> payload;
};

}  // namespace velmoor::analysis
