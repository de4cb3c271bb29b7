// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <cassert>

#include "cipher/Cipher.h"
#include "cipher/Permutation.h"

namespace velmoor::cipher {

// Turns a plain record into ciphertext of the same length, one unit at a time. Each unit has its
// bytes substituted, moved and XORed with key bytes, and each step advances the shared
// KeyMaterial, so units must run in record order from the same starting state that deciphering
// uses.
void EncipherUnit(std::span<const std::uint8_t> u, std::span<std::uint8_t> o,
                  keying::KeyMaterial& key) {
  const int n = static_cast<int>(u.size());
  assert(n >= 1 && n <= 256 && o.size() == u.size());
  const auto [substitution, transposition] = buildUnitPermutations(n, key);

  std::array<std::uint8_t, 256> moved;
  // With transposition[0] = 3, the substituted u[0] lands in moved[3], where DecipherUnit looks
  // for it.
  for (int k = 0; k < n; ++k)
    moved[transposition[k]] = static_cast<std::uint8_t>(substitution[u[k]]);
  for (int i = 0; i < n; ++i) o[i] = key.XorKeyByte(moved[i]);
}

void EncipherRecord(std::span<const std::uint8_t> record, std::span<std::uint8_t> out,
                    keying::KeyMaterial& key,
                    const std::function<void(std::size_t bytesDone)>& bytesDone) {
  assert(record.size() >= kHeadLength && out.size() == record.size());
  EncipherUnit(kHeadGroup1.of(record), kHeadGroup1.of(out), key);
  // The second group's last byte (the extension's terminator) is always enciphered as 0, whatever
  // the record holds there.
  std::array<std::uint8_t, kHeadGroup2.count> group2{};
  std::copy_n(kHeadGroup2.of(record).begin(), kHeadGroup2.count - 1, group2.begin());
  EncipherUnit(group2, kHeadGroup2.of(out), key);
  EncipherUnit(kHeadGroup3.of(record), kHeadGroup3.of(out), key);
  out[kMarkerOffset] = kMarker;

  std::size_t at = kHeadLength;
  while (at < record.size()) {
    const std::size_t n = std::min<std::size_t>(kBlockLength, record.size() - at);
    EncipherUnit(record.subspan(at, n), out.subspan(at, n), key);
    at += n;
    // The count includes the head: a 300-byte record reports 271, then 300. A record of 15 bytes
    // reports nothing.
    if (bytesDone) bytesDone(at);
  }
}

}  // namespace velmoor::cipher
