// SPDX-License-Identifier: GPL-3.0-or-later
// The record transform: unit order, key-byte counts, locality, and exact round trips.
#include <gtest/gtest.h>

#include <random>

#include "cipher/Cipher.h"
#include "support/TestPictures.h"

namespace velmoor::cipher {
namespace {

// Checks the record cipher against its inverse and against a replayed key stream. A record is a
// 15-byte head, with units of 6, 4 and 4 bytes and a marker at index 14, then a body cut into
// blocks of 256 with a shorter last one. Keys of one seed are equal, so two of them can play hide
// and extract. Both directions move the key on, so encipher and decipher each rebuild it first.
keying::KeyMaterial derivedKey(std::uint32_t seed = 21) {
  keying::KeyMaterial key;
  key.DeriveKeyMaterial(testing::shared(testing::randomPicture(120, 90, seed)));
  return key;
}

std::vector<std::uint8_t> randomRecord(std::size_t length, std::uint32_t seed = 4) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> record(length);
  for (auto& b : record) b = static_cast<std::uint8_t>(random());
  return record;
}

std::vector<std::uint8_t> encipher(keying::KeyMaterial& key, const std::vector<std::uint8_t>& r) {
  key.RebuildKeyMaterial();
  std::vector<std::uint8_t> out(r.size());
  EncipherRecord(r, out, key);
  return out;
}

// Key bytes a record of `length` bytes draws.
std::int64_t expectedDraws(std::int64_t length) {
  // An empty body leaves the 796 alone, and each full block adds 768, three for each byte. A
  // 528-byte record has a body of 513: 796 + 2 * 768 = 2332, plus keyBytesPerUnit(1) for the byte
  // left over.
  const std::int64_t body = length - 15;
  std::int64_t draws = 796 + 768 * (body / 256);
  if (body % 256) draws += keyBytesPerUnit(static_cast<int>(body % 256));
  return draws;
}

// Decipher as the extract side does: three head units, then the body.
std::vector<std::uint8_t> decipher(keying::KeyMaterial& key, const std::vector<std::uint8_t>& c) {
  key.RebuildKeyMaterial();
  std::vector<std::uint8_t> plain(15, 0);
  DecipherUnit(std::span(c).subspan(0, 6), std::span(plain).subspan(0, 6), key);
  DecipherUnit(std::span(c).subspan(6, 4), std::span(plain).subspan(6, 4), key);
  DecipherUnit(std::span(c).subspan(10, 4), std::span(plain).subspan(10, 4), key);
  // The marker belongs to no unit, so it is copied as it stands without using the key.
  plain[14] = c[14];
  DecipherBody(std::span(c).subspan(15), key, [&](std::span<const std::uint8_t> block) {
    plain.insert(plain.end(), block.begin(), block.end());
  });
  return plain;
}

class RecordLengths : public ::testing::TestWithParam<int> {};

TEST_P(RecordLengths, DecipherGivesTheRecordBackAndBothSidesEndInStep) {
  const int length = GetParam();
  keying::KeyMaterial hide = derivedKey();
  // A second object from the same seed, so that equal state at the end shows both sides took the
  // same steps.
  keying::KeyMaterial extract = derivedKey();
  auto record = randomRecord(length);
  const auto cipher = encipher(hide, record);
  EXPECT_EQ(cipher[14], kMarker);

  const auto plain = decipher(extract, cipher);
  record[9] = 0;  // the terminator is always enciphered as 0
  record[14] = kMarker;
  EXPECT_EQ(plain, record);
  EXPECT_EQ(hide.KeyTable1, extract.KeyTable1);
  EXPECT_EQ(hide.KeyTable2, extract.KeyTable2);
  EXPECT_EQ(hide.KeyTable3, extract.KeyTable3);
  EXPECT_EQ(hide.streamPos, extract.streamPos);
  EXPECT_EQ(hide.poolFills, extract.poolFills);

  // The draw count is part of the format: replay it on a fresh copy of the key stream.
  keying::KeyMaterial replay = derivedKey();
  replay.RebuildKeyMaterial();
  for (std::int64_t i = 0; i < expectedDraws(length); ++i) replay.NextKeyByte();
  EXPECT_EQ(replay.streamPos, hide.streamPos);
  EXPECT_EQ(replay.poolFills, hide.poolFills);
  EXPECT_EQ(replay.randState, hide.randState);
  EXPECT_EQ(replay.generator.s1, hide.generator.s1);
}

// Around every unit boundary: empty body, one byte, full blocks, a block and one byte, ...
INSTANTIATE_TEST_SUITE_P(UnitBoundaries, RecordLengths,
                         ::testing::Values(15, 16, 17, 18, 15 + 255, 15 + 256, 15 + 257, 15 + 511,
                                           15 + 512, 15 + 513, 15 + 3000));

TEST(EncipherRecord, IsRepeatableAndIgnoresTerminatorAndMarker) {
  keying::KeyMaterial key = derivedKey();
  auto record = randomRecord(300);
  const auto first = encipher(key, record);
  // The same key object can serve again because encipher rebuilds it; otherwise this run would
  // start from the state the first one left.
  EXPECT_EQ(encipher(key, record), first);
  record[9] ^= 0x5A;
  record[14] ^= 0x33;
  EXPECT_EQ(encipher(key, record), first);
}

TEST(EncipherRecord, OneChangedByteChangesOneCiphertextByteInItsUnit) {
  keying::KeyMaterial key = derivedKey();
  const auto record = randomRecord(15 + 600);
  const auto base = encipher(key, record);
  // Both ends of the first unit, one byte inside each of the next two, then the body's edges: 15
  // and 270 bound the first full block, 271 opens the second, and 614 ends the last block of 88
  // bytes.
  for (const std::size_t at : {0u, 5u, 7u, 12u, 15u, 270u, 271u, 614u}) {
    auto changed = record;
    changed[at] ^= 1;
    const auto cipher = encipher(key, changed);
    std::vector<std::size_t> differences;
    for (std::size_t i = 0; i < cipher.size(); ++i)
      if (cipher[i] != base[i]) differences.push_back(i);
    ASSERT_EQ(differences.size(), 1u) << "byte " << at;
    // A changed byte may land elsewhere in its unit, so units are compared, not positions. Index
    // 270 gives 3 + 255 / 256 = 3, and 271 gives 3 + 256 / 256 = 4.
    const auto unitOf = [](std::size_t i) -> std::size_t {
      if (i < 6) return 0;
      if (i < 10) return 1;
      if (i < 14) return 2;
      return 3 + (i - 15) / 256;
    };
    EXPECT_EQ(unitOf(differences[0]), unitOf(at)) << "byte " << at;
  }
}

TEST(EncipherRecord, AnotherKeyPictureGivesAnotherSignature) {
  keying::KeyMaterial right = derivedKey(1);
  keying::KeyMaterial wrong = derivedKey(2);
  const auto record = randomRecord(40);
  const auto cipher = encipher(right, record);
  const auto plain = decipher(wrong, cipher);
  EXPECT_FALSE(std::equal(record.begin(), record.begin() + 6, plain.begin()));
}

}  // namespace
}  // namespace velmoor::cipher
