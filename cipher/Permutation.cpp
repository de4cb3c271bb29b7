#include "cipher/Permutation.h"

#include <cassert>

namespace velmoor::cipher {

void BuildKeyPermutation(keying::KeyTable& a, keying::KeyTable& b, std::span<std::int32_t> p, int n,
                         keying::KeyMaterial& key) {
  if (n <= 0) return;
  assert(n <= 256 && static_cast<std::size_t>(n) <= p.size());
  for (int j = 0; j < n; ++j) p[j] = -1;
  // Placement reads the tables as they were on entry: linear probing upward, wrapping to 0.
  for (int i = 0; i < n; ++i) {
    // Entries are bytes, so for a full block the start slot needs no remainder.
    int j = n == 256 ? (a[i] ^ b[i]) : (a[i] ^ b[i]) % n;
    while (p[j] != -1) j = (j + 1 == n) ? 0 : j + 1;
    p[j] = i;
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

void InvertPermutation(std::span<const std::int32_t> p, std::span<std::int32_t> q, int n) {
  for (int i = 0; i < n; ++i) q[p[i]] = i;
}

void InvertPermutation(const Permutation256& p, Permutation256& q) {
  InvertPermutation(std::span<const std::int32_t>(p), std::span<std::int32_t>(q), 256);
}

}  // namespace velmoor::cipher
