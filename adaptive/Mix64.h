// SPDX-License-Identifier: GPL-3.0-or-later
// The 64-bit finaliser of SplitMix64: a fast, well-spread bijection of 64-bit words, used for the
// code's fixed columns.
#pragma once

#include <cstdint>

namespace velmoor::adaptive {

constexpr std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

}  // namespace velmoor::adaptive
