// SPDX-License-Identifier: GPL-3.0-or-later
// Permutation builders: placement with linear probing, stirring by parity, inversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "cipher/Permutation.h"
#include "support/TestPictures.h"

namespace velmoor::cipher {
namespace {

// Pins down how a block's permutation is built from two key tables: entry i starts at slot (a[i] ^
// b[i]) % n, moves up past taken slots, and one key byte alters a[i] or b[i] by the parity of
// their sum. The builder changes both the tables and the key stream, so the tests copy the key or
// the tables before calling it and compare afterwards. The key is rebuilt here so that it is ready
// to supply bytes.
keying::KeyMaterial readyKey(std::uint32_t seed = 5) {
  keying::KeyMaterial key;
  key.DeriveKeyMaterial(testing::shared(testing::randomPicture(90, 60, seed)));
  key.RebuildKeyMaterial();
  return key;
}

TEST(BuildKeyPermutation, ProbesUpwardAndWrapsToSlotZero) {
  keying::KeyMaterial key = readyKey();
  keying::KeyTable a{}, b{};
  // With b all zero the starts are a itself: entry 0 takes slot 2, entry 1 finds it taken and goes
  // to 3, entry 2 wraps from 3 to 0, and entry 3 moves from 0 to 1.
  const int starts[] = {2, 2, 3, 0};
  for (int i = 0; i < 4; ++i) a[i] = starts[i];
  std::array<std::int32_t, 4> p;
  BuildKeyPermutation(a, b, p, 4, key);
  EXPECT_EQ(p, (std::array<std::int32_t, 4>{2, 3, 0, 1}));
}

TEST(BuildKeyPermutation, StirsBWhenParitiesDifferElseAAndDrawsOneByteEach) {
  keying::KeyMaterial key = readyKey();
  // Copied before the build, so its next bytes are the very ones the builder uses: k0 for entry 0,
  // k1 for entry 1.
  keying::KeyMaterial replay = key;
  keying::KeyTable a{}, b{};
  a[0] = 3, b[0] = 4;  // odd sum: b changes
  a[1] = 3, b[1] = 5;  // even sum: a changes
  for (int i = 6; i < 256; ++i) a[i] = b[i] = i;
  const keying::KeyTable a0 = a, b0 = b;
  std::array<std::int32_t, 6> p;
  BuildKeyPermutation(a, b, p, 6, key);
  const std::int32_t k0 = replay.NextKeyByte(), k1 = replay.NextKeyByte();
  EXPECT_EQ(b[0], 4 ^ k0);
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(a[1], 3 ^ k1);
  EXPECT_EQ(b[1], 5);
  for (int i = 2; i < 6; ++i) replay.NextKeyByte();
  EXPECT_EQ(key.streamPos, replay.streamPos);  // exactly n key bytes
  EXPECT_TRUE(std::equal(a.begin() + 6, a.end(), a0.begin() + 6));
  EXPECT_TRUE(std::equal(b.begin() + 6, b.end(), b0.begin() + 6));
}

TEST(BuildKeyPermutation, EqualTablesGiveTheIdentityAndStirOnlyA) {
  keying::KeyMaterial key = readyKey();
  keying::KeyTable a, b;
  // Each XOR is 0, so entry i starts at slot 0 and is pushed up to slot i. The sum of two equal
  // values is even, so b stays as it was.
  for (int i = 0; i < 256; ++i) a[i] = b[i] = (i * 37) & 0xFF;
  const keying::KeyTable b0 = b;
  std::array<std::int32_t, 10> p;
  BuildKeyPermutation(a, b, p, 10, key);
  std::array<std::int32_t, 10> identity;
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(p, identity);
  EXPECT_EQ(b, b0);
}

TEST(BuildKeyPermutation, BothFormsAgreeForFullBlocksAndInversesCompose) {
  keying::KeyMaterial one = readyKey(8);
  keying::KeyMaterial two = one;
  Permutation256 fixed;
  std::array<std::int32_t, 256> general;
  BuildKeyPermutation(one.KeyTable1, one.KeyTable2, fixed, one);
  BuildKeyPermutation(two.KeyTable1, two.KeyTable2, general, 256, two);
  EXPECT_EQ(fixed, general);
  EXPECT_EQ(one.KeyTable1, two.KeyTable1);
  EXPECT_EQ(one.KeyTable2, two.KeyTable2);
  EXPECT_EQ(one.streamPos, two.streamPos);

  Permutation256 inverse;
  InvertPermutation(fixed, inverse);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(inverse[fixed[i]], i);
    EXPECT_EQ(fixed[inverse[i]], i);
  }
  // Short lengths fill just the first n slots; the rest of p and q is uninitialised and must not
  // be read.
  for (const int n : {1, 2, 7, 255}) {
    std::array<std::int32_t, 256> p, q;
    BuildKeyPermutation(one.KeyTable2, one.KeyTable3, p, n, one);
    InvertPermutation(p, q, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(q[p[i]], i) << "n = " << n;
  }
}

TEST(BuildKeyPermutation, NonPositiveCountDoesNothing) {
  keying::KeyMaterial key = readyKey();
  const auto pos = key.streamPos;
  keying::KeyTable a = key.KeyTable1, b = key.KeyTable2;
  std::array<std::int32_t, 1> p{77};
  BuildKeyPermutation(a, b, p, 0, key);
  EXPECT_EQ(p[0], 77);
  EXPECT_EQ(key.streamPos, pos);
  EXPECT_EQ(a, key.KeyTable1);
}

// The placement as first written: probe one slot at a time. The builder must place every entry
// where this does, for every block length, over a long chain of stirred tables.
void referencePlacement(const keying::KeyTable& a, const keying::KeyTable& b,
                        std::span<std::int32_t> p, int n) {
  for (int j = 0; j < n; ++j) p[j] = -1;
  for (int i = 0; i < n; ++i) {
    // The table values must not be negative, or the slot would be too. The probe ends because only
    // i of the n slots are taken when entry i arrives.
    int j = (a[i] ^ b[i]) % n;
    while (p[j] != -1) j = (j + 1 == n) ? 0 : j + 1;
    p[j] = i;
  }
}

TEST(BuildKeyPermutation, PlacesExactlyAsProbingOneSlotAtATime) {
  keying::KeyMaterial key = readyKey(11);
  keying::KeyTable a = key.KeyTable1, b = key.KeyTable2;
  std::array<std::int32_t, 256> p{}, expected{};
  for (int round = 0; round < 3000; ++round) {
    // Round 7 gives length 8, and every fifth round a full block; 3000 rounds reach every length
    // from 1 to 256.
    const int n = round % 5 == 0 ? 256 : 1 + round % 256;
    // Must run before the builder, which stirs a and b and so would change the starting slots.
    referencePlacement(a, b, expected, n);
    BuildKeyPermutation(a, b, p, n, key);
    ASSERT_TRUE(std::equal(p.begin(), p.begin() + n, expected.begin())) << "round " << round;
  }
}

}  // namespace
}  // namespace velmoor::cipher
