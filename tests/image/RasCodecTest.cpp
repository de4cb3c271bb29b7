// SPDX-License-Identifier: GPL-3.0-or-later
// Sun Raster: runs past the end are cut, short streams leave black, bad headers are refused.
// Fixtures of every depth, type and colour map: FixtureFilesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

std::vector<std::uint8_t> rasHeader(std::uint32_t w, std::uint32_t h, std::uint32_t depth,
                                    std::uint32_t type) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : {0x59A66A95u, w, h, depth, 0u, type, 0u, 0u})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  return out;
}

TEST(RasCodec, RleRunsPastTheEndAreCutAndShortStreamsLeaveBlack) {
  // 3x1 grey: a run of 200 copies of 9, then nothing more.
  auto file = rasHeader(3, 1, 8, 2);
  file.insert(file.end(), {0x80, 199, 9});
  const Image image = codecs::kRas.decode(file);
  EXPECT_EQ(image.index(2, 0), 9);
  auto shortFile = rasHeader(4, 1, 8, 2);
  shortFile.insert(shortFile.end(), {0x80, 0, 7});
  const Image shortImage = codecs::kRas.decode(shortFile);
  EXPECT_EQ(shortImage.index(0, 0), 0x80);
  EXPECT_EQ(shortImage.index(1, 0), 7);
  EXPECT_EQ(shortImage.index(3, 0), 0);
}

TEST(RasCodec, RefusesUnsupportedOrImpossibleHeaders) {
  const std::vector<std::uint8_t> cases[] = {
      rasHeader(0, 5, 24, 1),          rasHeader(5, 0, 24, 1),
      rasHeader(5, 5, 16, 1),          rasHeader(5, 5, 24, 4),
      rasHeader(100000, 100000, 24, 1), rasHeader(60000, 2000, 8, 2),  // bomb: no data at all
      rasHeader(5, 5, 24, 1)};                                           // no pixel data
  for (const auto& file : cases) EXPECT_THROW(codecs::kRas.decode(file), CodecError);
}

}  // namespace
}  // namespace velmoor::image
