#include <array>
#include <cassert>

#include "cipher/Cipher.h"
#include "cipher/Permutation.h"

namespace velmoor::cipher {

void EncipherUnit(std::span<const std::uint8_t> u, std::span<std::uint8_t> o,
                  keying::KeyMaterial& key) {
  const int n = static_cast<int>(u.size());
  assert(n >= 1 && n <= 256 && o.size() == u.size());
  Permutation256 substitution;
  BuildKeyPermutation(key.KeyTable1, key.KeyTable2, substitution, key);
  std::array<std::int32_t, 256> transposition;
  BuildKeyPermutation(key.KeyTable2, key.KeyTable3, transposition, n, key);

  std::array<std::uint8_t, 256> moved;
  for (int k = 0; k < n; ++k)
    moved[transposition[k]] = static_cast<std::uint8_t>(substitution[u[k]]);
  for (int i = 0; i < n; ++i) o[i] = key.XorKeyByte(moved[i]);
}

void EncipherRecord(std::span<const std::uint8_t> record, std::span<std::uint8_t> out,
                    keying::KeyMaterial& key) {
  assert(record.size() >= kHeadLength && out.size() == record.size());
  EncipherUnit(record.subspan(0, 6), out.subspan(0, 6), key);
  // Byte 9 is the extension's terminator: always enciphered as 0, whatever the record holds.
  const std::array<std::uint8_t, 4> extension = {record[6], record[7], record[8], 0};
  EncipherUnit(extension, out.subspan(6, 4), key);
  EncipherUnit(record.subspan(10, 4), out.subspan(10, 4), key);
  out[14] = kMarker;

  std::size_t at = kHeadLength;
  while (at < record.size()) {
    const std::size_t n = std::min<std::size_t>(kBlockLength, record.size() - at);
    EncipherUnit(record.subspan(at, n), out.subspan(at, n), key);
    at += n;
  }
}

}  // namespace velmoor::cipher
