// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <cassert>

#include "cipher/Cipher.h"
#include "cipher/Permutation.h"

namespace velmoor::cipher {

void DecipherUnit(std::span<const std::uint8_t> c, std::span<std::uint8_t> u,
                  keying::KeyMaterial& key) {
  const int n = static_cast<int>(c.size());
  assert(n >= 1 && n <= 256 && u.size() == c.size());
  const auto [substitution, transposition] = buildUnitPermutations(n, key);
  Permutation256 inverseSubstitution;
  InvertPermutation(substitution, inverseSubstitution);

  // The XOR is undone in position order, drawing the same key bytes the encipher side drew;
  // then each unit position k takes back the byte that went to position T[k].
  std::array<std::uint8_t, 256> unxored;
  for (int i = 0; i < n; ++i) unxored[i] = key.XorKeyByte(c[i]);
  for (int k = 0; k < n; ++k)
    u[k] = static_cast<std::uint8_t>(inverseSubstitution[unxored[transposition[k]]]);
}

void DecipherBody(std::span<const std::uint8_t> body, keying::KeyMaterial& key,
                  const std::function<void(std::span<const std::uint8_t>)>& output) {
  std::array<std::uint8_t, kBlockLength> plain;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t n = std::min<std::size_t>(kBlockLength, body.size() - at);
    DecipherUnit(body.subspan(at, n), std::span(plain).first(n), key);
    output(std::span<const std::uint8_t>(plain).first(n));
    at += n;
  }
}

}  // namespace velmoor::cipher
