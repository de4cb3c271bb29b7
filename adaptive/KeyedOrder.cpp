// SPDX-License-Identifier: GPL-3.0-or-later
// A small Feistel network with cycle walking rather than a shuffled table: a table of 36 M
// places would take 144 MB and a shuffle of it as long as the whole extraction may.
#include "adaptive/KeyedOrder.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "adaptive/Mix64.h"

namespace velmoor::adaptive {

KeyedOrder::KeyedOrder(const LayoutKey& orderKey, std::uint64_t elements) : elements_(elements) {
  if (elements == 0) throw std::invalid_argument("no elements to order");
  const auto bits = static_cast<unsigned>(std::max<std::uint64_t>(2, std::bit_width(elements - 1)));
  lowBits_ = bits / 2;
  lowMask_ = (std::uint64_t{1} << lowBits_) - 1;
  highMask_ = (std::uint64_t{1} << (bits - lowBits_)) - 1;
  for (int r = 0; r < 4; ++r) {
    roundKeys_[r] = 0;
    for (int b = 7; b >= 0; --b) roundKeys_[r] = (roundKeys_[r] << 8) | orderKey[8 * r + b];
  }
}

std::uint64_t KeyedOrder::permute(std::uint64_t x) const {
  std::uint64_t high = x >> lowBits_, low = x & lowMask_;
  for (const std::uint64_t key : roundKeys_) {
    high ^= mix64(low ^ key) & highMask_;
    low ^= mix64(high ^ key) & lowMask_;
  }
  return (high << lowBits_) | low;
}

}  // namespace velmoor::adaptive
