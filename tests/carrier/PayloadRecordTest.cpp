// SPDX-License-Identifier: GPL-3.0-or-later
// The plaintext record and the head fields read back from it.
#include <gtest/gtest.h>

#include "carrier/PayloadRecord.h"

namespace velmoor::carrier {
namespace {

// Pins the byte layout of the plaintext record, a 15-byte head and then the message, and checks
// that the head's extension, length and signature are read back by the same rules.
TEST(PayloadRecord, LaysOutSignatureExtensionLengthMarkerAndBody) {
  const std::vector<std::uint8_t> message = {1, 2, 3};
  const auto record = buildPayloadRecord("jpe", message);
  const std::vector<std::uint8_t> expected = {'V', 'L', 'M', 'R', '2', '1', 'j', 'p', 'e',
                                              0,   3,   0,   0,   0,   'A', 1,   2,   3};
  EXPECT_EQ(record, expected);
  // 0x1234 needs two length bytes, which shows that the lowest byte comes first, at offset 10.
  const auto big = buildPayloadRecord("", std::vector<std::uint8_t>(0x1234));
  EXPECT_EQ(big[10], 0x34);
  EXPECT_EQ(big[11], 0x12);
  EXPECT_EQ(big[6], 0);
}

TEST(PayloadRecord, StoresAtMostThreeExtensionBytesPaddedWithZeros) {
  const struct {
    const char* extension;
    std::array<std::uint8_t, 4> stored;
  } cases[] = {{"docx", {'d', 'o', 'c', 0}}, {"c", {'c', 0, 0, 0}}, {"", {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    const auto record = buildPayloadRecord(c.extension, {});
    EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.end(), record.begin() + 6)) << c.extension;
  }
}

TEST(PayloadRecord, HeadFieldsReadBack) {
  // The first zero ends the extension, so the stray 'q' after it must not appear.
  const std::array<std::uint8_t, 4> ext = {'t', 'x', 0, 'q'};
  EXPECT_EQ(extensionFromHead(ext), "tx");
  const std::array<std::uint8_t, 4> full = {'t', 'x', 't', 0};
  EXPECT_EQ(extensionFromHead(full), "txt");
  // The length is signed, so a damaged or wrongly deciphered head can give a negative one, which
  // callers must refuse before sizing a buffer.
  const std::array<std::uint8_t, 4> negative = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(lengthFromHead(negative), -1);
  const std::array<std::uint8_t, 4> length = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(lengthFromHead(length), 0x12345678);
}

TEST(PayloadRecord, SignatureMustMatchInAllSixBytes) {
  std::array<std::uint8_t, 6> bytes;
  std::copy(PayloadSignature.begin(), PayloadSignature.end(), bytes.begin());
  EXPECT_TRUE(CheckSignature(bytes));
  for (std::size_t k = 0; k < 6; ++k) {
    auto wrong = bytes;
    // Flipping 0x20 changes only the case of a letter, so a comparison that ignored case would
    // fail here.
    wrong[k] ^= 0x20;
    EXPECT_FALSE(CheckSignature(wrong)) << k;
  }
}

}  // namespace
}  // namespace velmoor::carrier
