// SPDX-License-Identifier: GPL-3.0-or-later
// Everything derived from a key picture: digest, generators, bit pool and key stream, bias
// offset and key tables. Stored pictures depend on every step here being reproduced bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "image/Image.h"
#include "keying/KeyPictureScan.h"

namespace velmoor::keying {

struct KeyDigest {
  std::uint32_t sumRG = 0;
  std::uint32_t sumBG = 0;
  std::uint32_t sumRGB = 0;
};

struct CombinedGenerator {
  std::int32_t s1 = 0;
  std::int32_t s2 = 0;
};

using KeyTable = std::array<std::int32_t, 256>;

struct KeyVerdicts {
  bool randomnessOk = false;  // a bias offset within one point of 50 % one bits exists
  bool tablesOk = false;      // every channel spreads over at least 50 frequent values
};

inline constexpr int kSelectorEntries = 800;
inline constexpr int kPoolBytes = 33;
inline constexpr int kPoolPixels = 11;

class KeyMaterial {
 public:
  // The load run: takes the key picture (kept for the pool refills of later runs), computes the
  // digest, seeds both generators, fills a first pool, finds the bias offset and builds the key
  // tables. Replaces everything this object held before, except that the first pool still uses
  // the bias offset of the previous key picture (it reaches no output).
  KeyVerdicts DeriveKeyMaterial(std::shared_ptr<const image::Image> keyImage);
  // The re-seeding run at the start of every hide and extract: resets both generators from the
  // stored digest and rebuilds selector table, pool and key tables. Returns tablesOk.
  bool RebuildKeyMaterial();

  bool hasKey() const { return keyImage_ != nullptr; }

  // The key stream.
  // Inline: the cipher draws three key bytes for every byte it enciphers.
  std::uint8_t NextKeyByte() {
    if (streamPos >= kSelectorEntries) RefillBitPool();
    // Selector entry streamPos + k picks pool bit n for bit k of the key byte.
    const std::int16_t* selectors = SelectorTable.data() + streamPos;
    unsigned result = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const auto n = static_cast<unsigned>(selectors[k]);
      result |= ((BitPool[n >> 3] >> (n & 7)) & 1u) << k;
    }
    streamPos += 8;
    return static_cast<std::uint8_t>(result);
  }
  std::uint8_t XorKeyByte(std::uint8_t b) { return static_cast<std::uint8_t>(b ^ NextKeyByte()); }

  // Generator steps, exposed for the derivation runs and for checking them.
  void SeedGenerator(std::int32_t a, std::int32_t b);
  double NextUniform();
  void SeedRand(std::uint32_t seed) { randState = seed; }
  int NextRand();
  void FillSelectorTable();
  void RefillBitPool();

  // Parts of the derivation over the whole key picture.
  KeyDigest ComputeKeyDigest() const;
  std::int32_t FindBiasOffset() const;
  bool BuildKeyTables(KeyTable& table1, KeyTable& table2, KeyTable& table3);

  // The record. Public so that the cipher can stir the tables and tests can check every field.
  std::uint32_t keyWidth = 0;
  std::uint32_t keyHeight = 0;
  KeyDigest digest;
  CombinedGenerator generator;
  std::uint32_t randState = 0;
  std::array<std::int16_t, kSelectorEntries> SelectorTable{};
  std::int32_t poolFills = 0;
  std::uint32_t streamPos = 0;
  std::array<std::uint8_t, kPoolBytes> BitPool{};
  std::int32_t BiasOffset = 0;
  KeyTable KeyTable1{};
  KeyTable KeyTable2{};
  KeyTable KeyTable3{};

 private:
  const KeyPictureScan& scan() const;

  std::shared_ptr<const image::Image> keyImage_;
  // The whole-picture counts depend only on the key picture, so one scan serves the load run
  // and every rebuild after it.
  mutable std::shared_ptr<const KeyPictureScan> scan_;
};

}  // namespace velmoor::keying
