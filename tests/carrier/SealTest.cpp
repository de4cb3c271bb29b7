// SPDX-License-Identifier: GPL-3.0-or-later
// The seal: where it lies, when there is room for it, and what it says about a record that was
// or was not changed after hiding.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "carrier/Seal.h"
#include "cipher/Cipher.h"
#include "image/ImageFile.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace velmoor::carrier {
namespace {

using image::Image;

std::uint64_t usable(const Image& picture) {
  return usableGroupCount(picture.width(), picture.height());
}

// The largest message whose record leaves the last eight usable groups free.
std::int64_t largestSealedMessage(std::uint32_t width, std::uint32_t height) {
  return 3 * (static_cast<std::int64_t>(usableGroupCount(width, height)) - 8) - 15;
}

keying::SealKey sealKey(std::uint32_t seed = 5) {
  return keying::deriveSealKey(testing::randomPicture(40, 30, seed));
}

// Stands in for a record's ciphertext: the seal sees only stored bytes.
std::vector<std::uint8_t> storedBytes(std::size_t messageLength, std::uint32_t seed = 9) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> stored(kRecordHeadLength + messageLength);
  for (auto& b : stored) b = static_cast<std::uint8_t>(random());
  stored[14] = 65;
  return stored;
}

// What an extract run holds after reading a record of that length back from the pixels.
struct ReadBack {
  std::vector<std::uint8_t> bytes;
  StoredRecord record() const { return StoredRecord::of(bytes); }
};
ReadBack readBack(const Image& picture, std::size_t recordLength) {
  ReadBack read{std::vector<std::uint8_t>(recordLength)};
  ReadCarrierBytes(picture, 0, read.bytes);
  return read;
}

// Flips bit k of stored byte i: the lowest bit of one channel of pixel k of its group.
void flipStoredBit(Image& picture, std::uint64_t i, int k) {
  const std::uint64_t raster = 8 * (i / 3) + k;
  const auto x = static_cast<std::uint32_t>(raster % picture.width());
  const auto y = static_cast<std::uint32_t>(raster / picture.width());
  image::Colour c = picture.pixel(x, y);
  std::uint8_t image::Colour::*channels[] = {&image::Colour::red, &image::Colour::green,
                                             &image::Colour::blue};
  c.*channels[i % 3] ^= 1;
  picture.setPixel(x, y, c);
}

// Raster indices of the pixels that differ between two pictures of the same size.
std::vector<std::uint64_t> changedPixels(const Image& a, const Image& b) {
  std::vector<std::uint64_t> changed;
  for (std::uint32_t y = 0; y < a.height(); ++y)
    for (std::uint32_t x = 0; x < a.width(); ++x) {
      const image::Colour p = a.pixel(x, y), q = b.pixel(x, y);
      EXPECT_EQ(p.red >> 1, q.red >> 1);
      EXPECT_EQ(p.green >> 1, q.green >> 1);
      EXPECT_EQ(p.blue >> 1, q.blue >> 1);
      if (!(p == q)) changed.push_back(std::uint64_t{y} * a.width() + x);
    }
  return changed;
}

TEST(Seal, LiesInTheLastEightUsableGroupsAndLeavesEverythingElseAlone) {
  const struct {
    std::uint32_t w, h;
  } sizes[] = {
      {90, 9},    // 810 pixels: groups run across row ends, the last two pixels unused
      {100, 8},   // 800 pixels: the last whole group is never used
      {96, 10},   // twelve groups a row, rows end exactly at group ends
      {97, 13},   // an odd width
      {131, 47},  // a larger odd picture
  };
  const keying::SealKey key = sealKey();
  for (const auto& s : sizes) {
    const auto largest = static_cast<std::size_t>(largestSealedMessage(s.w, s.h));
    for (const std::size_t m : {std::size_t{0}, std::size_t{1}, largest - 1, largest}) {
      SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << ", message of " << m);
      Image recordOnly = testing::randomPicture(s.w, s.h, s.w);
      const auto stored = storedBytes(m);
      EmbedRecord(recordOnly, stored);
      Image sealed = recordOnly;
      ASSERT_TRUE(writeSeal(sealed, key, StoredRecord::of(stored)));

      // Only bit 0 of pixels in the seal's eight groups changes, wherever they lie.
      const std::uint64_t sealPixels = 8 * (usable(sealed) - 8);
      for (const std::uint64_t r : changedPixels(recordOnly, sealed)) {
        EXPECT_GE(r, sealPixels);
        EXPECT_LT(r, sealPixels + 64);
      }
      Seal placed;
      ReadCarrierBytes(sealed, 3 * (usable(sealed) - 8), placed);
      EXPECT_EQ(placed, makeSeal(key, StoredRecord::of(stored)));

      // The record reads back unchanged next to its seal, and the seal says so.
      const ReadBack read = readBack(sealed, stored.size());
      EXPECT_EQ(read.bytes, stored);
      EXPECT_EQ(checkSeal(sealed, key, read.record()), SealVerdict::Verified);
    }
  }
}

TEST(Seal, HasRoomUpToEighteenBytesBelowTheCapacityOrTwentyOneWhenPixelsFillTheLastGroup) {
  const struct {
    std::uint32_t w, h;
    std::int32_t gapToCapacity;  // capacity - largest sealed message
  } sizes[] = {{90, 2, 18}, {90, 9, 18}, {97, 13, 18}, {100, 8, 21}, {96, 10, 21}, {800, 600, 21}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    const std::int32_t capacity = ComputeCapacity(s.w, s.h);
    const std::int64_t largest = largestSealedMessage(s.w, s.h);
    EXPECT_EQ(capacity - largest, s.gapToCapacity);
    EXPECT_TRUE(sealFits(s.w, s.h, largest + 15));
    EXPECT_FALSE(sealFits(s.w, s.h, largest + 16));
    EXPECT_FALSE(sealFits(s.w, s.h, capacity - 1 + 15));
  }
  // The narrowest carriers: a single row never has room, two rows have room for short messages.
  EXPECT_FALSE(sealFits(90, 1, 15));
  EXPECT_EQ(largestSealedMessage(90, 2), 27);
}

TEST(Seal, WithoutRoomNothingIsWrittenAndTheVerdictIsAbsent) {
  const keying::SealKey key = sealKey();
  const Image original = testing::randomPicture(97, 13, 2);
  for (const std::int64_t m :
       {largestSealedMessage(97, 13) + 1, std::int64_t{ComputeCapacity(97, 13)} - 1}) {
    Image picture = original;
    const auto stored = storedBytes(static_cast<std::size_t>(m));
    EmbedRecord(picture, stored);
    const Image recordOnly = picture;
    EXPECT_FALSE(writeSeal(picture, key, StoredRecord::of(stored)));
    EXPECT_TRUE(changedPixels(recordOnly, picture).empty());
    EXPECT_EQ(checkSeal(picture, key, readBack(picture, stored.size()).record()),
              SealVerdict::Absent);
  }
}

// A sealed picture used again as a carrier, with the same key and a record that leaves no room
// for a seal: what the record leaves of the old marker must not make the new record read as
// damaged. The record here covers the marker's first byte only, and with the byte the marker has.
TEST(Seal, AnOldSealOfTheSameKeyLeftBeyondARecordWithoutRoomIsNotFound) {
  const keying::SealKey key = sealKey();
  Image picture = testing::randomPicture(97, 13, 3);
  const auto first = storedBytes(30);
  EmbedRecord(picture, first);
  ASSERT_TRUE(writeSeal(picture, key, StoredRecord::of(first)));

  const std::uint64_t sealStart = 3 * (usable(picture) - 8);
  Seal oldSeal;
  ReadCarrierBytes(picture, sealStart, oldSeal);
  auto second = storedBytes(sealStart + 1 - kRecordHeadLength, 11);
  second.back() = oldSeal[0];
  EmbedRecord(picture, second);
  const Image recordOnly = picture;
  EXPECT_FALSE(writeSeal(picture, key, StoredRecord::of(second)));

  const ReadBack read = readBack(picture, second.size());
  EXPECT_EQ(read.bytes, second);
  EXPECT_EQ(checkSeal(picture, key, read.record()), SealVerdict::Absent);
  EXPECT_EQ(changedPixels(recordOnly, picture).size(), 1u);
}

TEST(Seal, OneFlippedBitInTheStoredRecordBreaksItExceptInTheUnreadMarkerByte) {
  const keying::SealKey key = sealKey();
  const auto stored = storedBytes(40);
  Image sealed = testing::randomPicture(90, 9, 4);
  EmbedRecord(sealed, stored);
  ASSERT_TRUE(writeSeal(sealed, key, StoredRecord::of(stored)));
  const std::uint64_t seal = 3 * (usable(sealed) - 8);
  const struct {
    std::uint64_t byte;
    SealVerdict verdict;
  } cases[] = {
      {0, SealVerdict::Broken},                  // signature
      {6, SealVerdict::Broken},                  // extension
      {9, SealVerdict::Broken},                  // terminator
      {10, SealVerdict::Broken},                 // length, lowest byte
      {13, SealVerdict::Broken},                 // length, highest byte
      {14, SealVerdict::Verified},               // the clear marker, which nothing reads
      {15, SealVerdict::Broken},                 // first body byte
      {stored.size() - 1, SealVerdict::Broken},  // last record byte
      {seal + 8, SealVerdict::Broken},           // the tag
      {seal + 23, SealVerdict::Broken},          // the tag's last byte
      {seal, SealVerdict::Absent},               // the marker: read as a picture without seal
  };
  for (const auto& c : cases)
    for (const int k : {0, 7}) {
      Image damaged = sealed;
      flipStoredBit(damaged, c.byte, k);
      EXPECT_EQ(checkSeal(damaged, key, readBack(damaged, stored.size()).record()), c.verdict)
          << "byte " << c.byte << ", bit " << k;
    }
}

TEST(Seal, APictureWithoutSealOrWithAnotherKeysSealIsAbsent) {
  const auto stored = storedBytes(25);
  Image plain = testing::randomPicture(100, 8, 6);
  EmbedRecord(plain, stored);
  EXPECT_EQ(checkSeal(plain, sealKey(), StoredRecord::of(stored)), SealVerdict::Absent);
  Image other = plain;
  ASSERT_TRUE(writeSeal(other, sealKey(77), StoredRecord::of(stored)));
  EXPECT_EQ(checkSeal(other, sealKey(), StoredRecord::of(stored)), SealVerdict::Absent);
}

// The way an extract run meets damage to the length: the head deciphers to another length, and
// either the length check refuses it, or the body read with it does not match the tag, or the
// record it describes runs into the seal, whose marker says the picture was sealed. Near the
// capacity the last case is common.
TEST(Seal, AnyFlippedLengthBitIsRefusedOnTheWayOutAtAnyLength) {
  const auto keyPicture = testing::shared(testing::randomPicture(64, 48, 3));
  keying::KeyMaterial key;
  ASSERT_TRUE(key.DeriveKeyMaterial(keyPicture).tablesOk);
  const keying::SealKey seal = keying::deriveSealKey(*keyPicture);
  const Image carrier = testing::randomPicture(120, 40, 8);
  const std::int64_t largest = largestSealedMessage(carrier.width(), carrier.height());

  int runsIntoTheSeal = 0;
  for (const std::int64_t m :
       {std::int64_t{300}, largest - 400, largest - 150, largest - 20, largest - 1, largest}) {
    std::vector<std::uint8_t> message(static_cast<std::size_t>(m));
    std::iota(message.begin(), message.end(), std::uint8_t{0});
    const auto record = buildPayloadRecord("txt", message);
    std::vector<std::uint8_t> stored(record.size());
    key.RebuildKeyMaterial();
    cipher::EncipherRecord(record, stored, key);
    Image sealed = carrier;
    EmbedRecord(sealed, stored);
    ASSERT_TRUE(writeSeal(sealed, seal, StoredRecord::of(stored))) << m;

    int refusedByLength = 0, broken = 0;
    for (std::uint64_t i = 10; i < 14; ++i)
      for (int k = 0; k < 8; ++k) {
        Image damaged = sealed;
        flipStoredBit(damaged, i, k);
        std::array<std::uint8_t, kSealedHeadLength> head;
        ReadCarrierBytes(damaged, 0, head);
        std::array<std::uint8_t, 14> plain;
        key.RebuildKeyMaterial();
        cipher::DecipherUnit(std::span(head).first(6), std::span(plain).first(6), key);
        cipher::DecipherUnit(std::span(head).subspan(6, 4), std::span(plain).subspan(6, 4), key);
        cipher::DecipherUnit(std::span(head).subspan(10, 4), std::span(plain).subspan(10, 4), key);
        ASSERT_TRUE(CheckSignature(std::span(plain).first(6)));
        const std::int32_t length = lengthFromHead(std::span(plain).subspan<10, 4>());
        if (length < 0 || length >= ComputeCapacity(sealed.width(), sealed.height())) {
          ++refusedByLength;
          continue;
        }
        std::vector<std::uint8_t> body(static_cast<std::size_t>(length));
        ReadCarrierBytes(damaged, kRecordHeadLength, body);
        const StoredRecord read{head, body};
        if (!sealFits(damaged.width(), damaged.height(), read.length())) ++runsIntoTheSeal;
        EXPECT_EQ(checkSeal(damaged, seal, read), SealVerdict::Broken)
            << "message " << m << ", length byte " << i << " bit " << k;
        ++broken;
      }
    EXPECT_EQ(refusedByLength + broken, 32) << m;
    EXPECT_GT(broken, 0) << m;  // lengths the length check lets through are there, and caught
  }
  EXPECT_GT(runsIntoTheSeal, 0);  // the case where the seal's place was once skipped
}

// A second, plain implementation of hiding writes the seal from the README's description; this
// program must find it intact.
TEST(Seal, MatchesThePlainReferenceImplementation) {
  const struct {
    std::uint32_t carrierWidth, carrierHeight, keyWidth, keyHeight;
    std::size_t message;
    SealVerdict verdict;
  } cases[] = {
      {93, 21, 70, 45, 120, SealVerdict::Verified},  // a key wider than high
      {96, 10, 50, 50, 20, SealVerdict::Verified},   // square key, rows end at group ends
      {90, 9, 45, 70, 264, SealVerdict::Verified},   // the largest sealed message
      {90, 9, 45, 70, 265, SealVerdict::Absent},     // one byte more: no room
  };
  testing::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.carrierWidth << "x" << c.carrierHeight << ", " << c.message);
    const Image keyPicture = testing::randomPicture(c.keyWidth, c.keyHeight, c.keyWidth);
    ASSERT_FALSE(image::saveImage(testing::randomPicture(c.carrierWidth, c.carrierHeight, 1),
                                  folder / "carrier.ppm", image::FormatCode::Pnm));
    ASSERT_FALSE(image::saveImage(keyPicture, folder / "key.ppm", image::FormatCode::Pnm));
    std::vector<std::uint8_t> message(c.message);
    std::iota(message.begin(), message.end(), std::uint8_t{7});
    testing::writeBytes(folder / "message.bin", message);
    std::string command = std::string("'") + VELMOOR_PYTHON + "' '" + VELMOOR_SOURCE_DIR +
                          "/tests/reference/reference_hide.py' --seal";
    for (const char* name : {"carrier.ppm", "key.ppm", "message.bin", "hidden.ppm"})
      command += " '" + (folder / name).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto hidden = image::loadImage(folder / "hidden.ppm", image::FormatCode::Pnm).image;
    ASSERT_TRUE(hidden);
    const ReadBack read = readBack(*hidden, kRecordHeadLength + c.message);
    EXPECT_EQ(checkSeal(*hidden, keying::deriveSealKey(keyPicture), read.record()), c.verdict);
  }
}

}  // namespace
}  // namespace velmoor::carrier
