// SPDX-License-Identifier: GPL-3.0-or-later
// Key-dependent permutations: built from two key tables, which each build stirs with key bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "keying/KeyMaterial.h"

namespace velmoor::cipher {

using Permutation256 = std::array<std::int32_t, 256>;

// General form: fills p[0..n-1] with a permutation of 0..n-1 and stirs entries 0..n-1 of a and b,
// drawing exactly n key bytes. Does nothing for n <= 0. n must not exceed 256 or p.size().
void BuildKeyPermutation(keying::KeyTable& a, keying::KeyTable& b, std::span<std::int32_t> p, int n,
                         keying::KeyMaterial& key);
// 256-entry form; identical to the general form with n = 256.
void BuildKeyPermutation(keying::KeyTable& a, keying::KeyTable& b, Permutation256& p,
                         keying::KeyMaterial& key);

// q[p[i]] = i for i in 0..n-1; does nothing for n <= 0.
void InvertPermutation(std::span<const std::int32_t> p, std::span<std::int32_t> q, int n);
void InvertPermutation(const Permutation256& p, Permutation256& q);

// The two permutations a unit of n bytes (1..256) is enciphered under, built in the order both
// sides must share: the substitution from KeyTable1 and KeyTable2 (256 key bytes), then the
// transposition, entries 0..n-1, from KeyTable2 as the substitution left it and KeyTable3
// (n key bytes).
struct UnitPermutations {
  Permutation256 substitution;
  Permutation256 transposition;
};
UnitPermutations buildUnitPermutations(int n, keying::KeyMaterial& key);

}  // namespace velmoor::cipher
