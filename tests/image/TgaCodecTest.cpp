// SPDX-License-Identifier: GPL-3.0-or-later
// Targa: the sniff accepts only plausible headers. Fixtures of every image type, depth and row
// order: FixtureFilesTest; saving: SavedPicturesTest.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

TEST(TgaCodec, SniffOnlyAcceptsPlausibleHeaders) {
  std::vector<std::uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
  EXPECT_TRUE(codecs::kTga.sniff(header));
  for (auto [at, value] : {std::pair{1, 2}, {2, 4}, {2, 0}, {16, 13}, {12, 0}}) {
    auto bad = header;
    bad[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
    EXPECT_FALSE(codecs::kTga.sniff(bad)) << at << "=" << value;
  }
  EXPECT_FALSE(codecs::kTga.sniff(std::vector<std::uint8_t>(header.begin(), header.end() - 1)));
}

}  // namespace
}  // namespace velmoor::image
