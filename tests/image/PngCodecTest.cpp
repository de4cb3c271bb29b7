// SPDX-License-Identifier: GPL-3.0-or-later
// PNG: saving keeps palettes, damaged files are refused. Fixtures: FixtureFilesTest;
// round trips, alpha and ImageMagick reading our files: SavedPicturesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

using testing::fixturePath;
using testing::readBytes;

TEST(PngCodec, KeepsThePaletteOnSave) {
  const Image palette = codecs::kPng.decode(readBytes(fixturePath("png", "palette16.png")));
  const Image back = codecs::kPng.decode(codecs::kPng.encode(palette));
  EXPECT_TRUE(back.hasPalette());
  EXPECT_EQ(back.palette(), palette.palette());
  EXPECT_EQ(testing::compareColours(back, palette), "");
}

TEST(PngCodec, SurvivesCutAndScribbledFiles) {
  testing::expectDamageIsHandled(codecs::kPng,
                                 readBytes(fixturePath("png", "rgba16-interlaced.png")));
}

TEST(PngCodec, RefusesDamagedFiles) {
  for (const char* name : {"bad-truncated.png", "bad-crc.png"})
    EXPECT_THROW(codecs::kPng.decode(readBytes(fixturePath("png", name))), CodecError) << name;
  const auto good = readBytes(fixturePath("png", "rgb8.png"));
  // The cuts leave nothing, the 8-byte signature, or signature and header chunk (8 + 25 = 33). The
  // last removes the 12-byte IEND chunk and one byte of the checksum before it.
  for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{33}, good.size() - 13})
    EXPECT_THROW(codecs::kPng.decode(std::span(good).first(size)), CodecError) << size;
}

// 0x000186A0 is 100000. At 8 bits and three channels the pixels would take 30 GB, so the refusal
// has to rest on the header.
TEST(PngCodec, RefusesAbsurdDimensionsBeforeAllocating) {
  // A header claiming 100000 x 100000 pixels, then the file ends.
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                     0,    13,  'I',  'H',  'D',  'R',  0,    1,    0x86, 0xa0,
                                     0,    1,   0x86, 0xa0, 8,    2,    0,    0,    0};
  const auto crc = [](const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
      // Bitwise CRC-32, lowest bit first: 0 - (c & 1) is a mask of ones when the bit shifted out
      // is 1, else zero.
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  // The checksum covers type and data, not the length: 4 + 13 = 17 bytes from offset 8 + 4 = 12.
  // With a wrong one the file could be refused as damaged before its size matters.
  const std::uint32_t sum = crc(bytes.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(sum >> shift));
  testing::expectRefusal(codecs::kPng, bytes, "too large");
}

TEST(PngCodec, SniffsTheSignatureOnly) {
  EXPECT_TRUE(codecs::kPng.sniff(readBytes(fixturePath("png", "grey1.png"))));
  // Ten bytes are more than the signature's eight, so the refusal comes from the content, not from
  // a short input.
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_FALSE(codecs::kPng.sniff(gif));
}

}  // namespace
}  // namespace velmoor::image
