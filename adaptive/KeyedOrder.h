// SPDX-License-Identifier: GPL-3.0-or-later
// The keyed order in which the layout visits a cover's elements: a pseudo-random permutation of
// 0 .. n-1 computed element by element, so that no table of n entries is ever held. Any cover of
// n elements can be ordered: colour values, or coefficients.
//
// Place i maps to element order(i): i as a t-bit word, t the fewest bits (at least 2) that count
// to n, is split into a high half L of t - floor(t / 2) bits and a low half R of floor(t / 2)
// bits; four rounds r = 0..3 then set, in turn, L ^= F(r, R) and R ^= F(r, L), where F(r, v) is
// the lowest bits of mix64(v ^ k_r) and k_r is bytes 8r .. 8r + 7 of the order key read
// little-endian. A result of n or more is mapped again until it falls below n.
#pragma once

#include <cstdint>

#include "adaptive/LayoutKeys.h"

namespace velmoor::adaptive {

class KeyedOrder {
 public:
  KeyedOrder(const LayoutKey& orderKey, std::uint64_t elements);

  std::uint64_t size() const { return elements_; }
  // The element at place i (i < size()).
  std::uint64_t operator[](std::uint64_t i) const {
    do i = permute(i);
    while (i >= elements_);
    return i;
  }

 private:
  std::uint64_t permute(std::uint64_t x) const;

  std::uint64_t elements_;
  unsigned lowBits_;
  std::uint64_t lowMask_, highMask_;
  std::uint64_t roundKeys_[4];
};

}  // namespace velmoor::adaptive
