// SPDX-License-Identifier: GPL-3.0-or-later
// PCX: runs cross scanlines and stop at the last one; impossible layouts are refused. Fixtures of
// every plane and bit layout: FixtureFilesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

std::vector<std::uint8_t> pcxHeader(std::uint16_t w, std::uint16_t h, std::uint8_t bits,
                                    std::uint8_t planes, std::uint16_t bytesPerLine) {
  std::vector<std::uint8_t> out(128, 0);
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = bits;
  out[8] = static_cast<std::uint8_t>(w - 1);
  out[9] = static_cast<std::uint8_t>((w - 1) >> 8);
  out[10] = static_cast<std::uint8_t>(h - 1);
  out[11] = static_cast<std::uint8_t>((h - 1) >> 8);
  out[65] = planes;
  out[66] = static_cast<std::uint8_t>(bytesPerLine);
  out[67] = static_cast<std::uint8_t>(bytesPerLine >> 8);
  return out;
}

TEST(PcxCodec, RunsCrossScanlinesAndStopAtTheLastOne) {
  // 2x2, 8 bits, no palette at the end (grey): one run of 63 covers both lines and more.
  auto file = pcxHeader(2, 2, 8, 1, 2);
  file.insert(file.end(), {0xFF, 42});
  const Image image = codecs::kPcx.decode(file);
  EXPECT_TRUE(image.isGrayScale());
  EXPECT_EQ(image.index(0, 0), 42);
  EXPECT_EQ(image.index(1, 1), 42);
}

TEST(PcxCodec, RefusesImpossibleLayouts) {
  const std::vector<std::uint8_t> cases[] = {
      pcxHeader(4, 4, 8, 2, 4),      // two 8-bit planes
      pcxHeader(4, 4, 16, 1, 8),     // 16 bits
      pcxHeader(40, 4, 8, 1, 10),    // scanline shorter than the width
      pcxHeader(60000, 60000, 8, 3, 60000),  // bomb without data
  };
  for (const auto& file : cases) EXPECT_THROW(codecs::kPcx.decode(file), CodecError);
}

}  // namespace
}  // namespace velmoor::image
