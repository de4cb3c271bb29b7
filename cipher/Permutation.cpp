// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/Permutation.h"

#include <bit>
#include <cassert>

namespace velmoor::cipher {

namespace {

// The free slots 0..n-1 of a permutation being placed, one bit each. Taking the first free slot
// at or after j, wrapping to 0, gives exactly the slot that probing upward one at a time finds,
// without walking the long runs of taken slots a nearly full block has.
class FreeSlots {
 public:
  explicit FreeSlots(int n) {
    for (int w = 0; w < 4; ++w) {
      const int low = 64 * w;
      words_[w] = n >= low + 64 ? ~std::uint64_t{0}
                  : n > low     ? (std::uint64_t{1} << (n - low)) - 1
                                : 0;
    }
  }
  // Requires a free slot.
  int takeFrom(int j) {
    int w = j >> 6;
    std::uint64_t candidates = words_[w] & (~std::uint64_t{0} << (j & 63));
    // The start word from j up, the words above, from word 0 again, and the start word below j.
    for (int step = 0; step < 5; ++step) {
      if (candidates != 0) {
        const int bit = std::countr_zero(candidates);
        words_[w] &= ~(std::uint64_t{1} << bit);
        return 64 * w + bit;
      }
      w = (w + 1) & 3;
      candidates = words_[w];
    }
    assert(false && "no free slot");
    return 0;
  }

 private:
  std::uint64_t words_[4];
};

}  // namespace

void BuildKeyPermutation(keying::KeyTable& a, keying::KeyTable& b, std::span<std::int32_t> p, int n,
                         keying::KeyMaterial& key) {
  if (n <= 0) return;
  assert(n <= 256 && static_cast<std::size_t>(n) <= p.size());
  // Placement reads the tables as they were on entry: linear probing upward, wrapping to 0.
  FreeSlots free(n);
  for (int i = 0; i < n; ++i) {
    // Entries are bytes, so for a full block the start slot needs no remainder.
    const int start = n == 256 ? (a[i] ^ b[i]) : (a[i] ^ b[i]) % n;
    p[free.takeFrom(start)] = i;
  }
  // Stirring: one key byte per entry, into b where the entries' parities differ, else into a.
  for (int j = 0; j < n; ++j) {
    const std::int32_t k = key.NextKeyByte();
    if (((a[j] + b[j]) & 1) != 0)
      b[j] ^= k;
    else
      a[j] ^= k;
  }
}

void BuildKeyPermutation(keying::KeyTable& a, keying::KeyTable& b, Permutation256& p,
                         keying::KeyMaterial& key) {
  BuildKeyPermutation(a, b, std::span<std::int32_t>(p), 256, key);
}

UnitPermutations buildUnitPermutations(int n, keying::KeyMaterial& key) {
  UnitPermutations unit;
  BuildKeyPermutation(key.KeyTable1, key.KeyTable2, unit.substitution, key);
  BuildKeyPermutation(key.KeyTable2, key.KeyTable3, unit.transposition, n, key);
  return unit;
}

void InvertPermutation(std::span<const std::int32_t> p, std::span<std::int32_t> q, int n) {
  for (int i = 0; i < n; ++i) q[p[i]] = i;
}

void InvertPermutation(const Permutation256& p, Permutation256& q) {
  InvertPermutation(std::span<const std::int32_t>(p), std::span<std::int32_t>(q), 256);
}

}  // namespace velmoor::cipher
