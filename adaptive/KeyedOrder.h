// SPDX-License-Identifier: GPL-3.0-or-later
// The keyed order in which the layout visits a cover's elements: a pseudo-random permutation of
// 0 .. n-1 computed element by element, so that no table of n entries is ever held. Any cover of
// n elements can be ordered: colour values, or coefficients.
//
// With t the fewest bits (at least 2) that count to n, p = floor(t / 2), A = 2^p and
// B = ceil(n / A), an index x < A * B is the pair u = x mod A, v = floor(x / A). Four rounds
// r = 0..3 then set, in turn, u = (u + (mix32(v ^ a_r) >> (32 - p))) mod A and
// v = (v + floor(mix32(u ^ b_r) * B / 2^32)) mod B, where a_r and b_r are bytes 8r .. 8r + 3 and
// 8r + 4 .. 8r + 7 of the order key read little-endian. The result v * A + u, when n or more,
// is mapped again until it falls below n (fewer than one index in B). An element's place is found
// the same way with the rounds undone in reverse order.
#pragma once

#include <cstdint>
#include <span>

#include "adaptive/LayoutKeys.h"

namespace velmoor::adaptive {

// The 32-bit round function: a well-spread bijection of 32-bit words (xor-shift-multiply).
constexpr std::uint32_t mix32(std::uint32_t z) {
  z ^= z >> 16;
  z *= 0x7feb352du;
  z ^= z >> 15;
  z *= 0x846ca68bu;
  return z ^ (z >> 16);
}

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
  // The place of element e (e < size()): the order undone.
  std::uint64_t placeOf(std::uint64_t e) const {
    do e = unpermute(e);
    while (e >= elements_);
    return e;
  }
  // The elements at places first .. first + out.size() - 1, eight at a time where the processor
  // allows: what reading and writing a run of places costs is mostly this.
  void elementsAt(std::uint64_t first, std::span<std::uint64_t> out) const;
  // The elements at any places, the same way.
  void elementsAt(std::span<const std::uint64_t> places, std::span<std::uint64_t> out) const;
  // The places of elements first, first + stride, ..., the same way.
  void placesOf(std::uint64_t first, std::uint64_t stride, std::span<std::uint64_t> out) const;

 private:
  std::uint64_t permute(std::uint64_t x) const;
  std::uint64_t unpermute(std::uint64_t x) const;

  std::uint64_t elements_;
  unsigned lowBits_;       // p
  std::uint32_t lowMask_;  // A - 1
  std::uint64_t high_;     // B
  std::uint32_t lowKeys_[4], highKeys_[4];
};

}  // namespace velmoor::adaptive
