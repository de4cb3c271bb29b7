// SPDX-License-Identifier: GPL-3.0-or-later
// The simulation's running totals against the very picture it stands for: a carrier with a
// record of the same random bytes embedded once.
#include <gtest/gtest.h>

#include "analysis/HidingSimulation.h"
#include "analysis/Raster.h"
#include "support/Photos.h"

namespace velmoor::analysis {
namespace {

// The photograph repeated upwards: taller than the simulation's 1024 blocks of rows.
image::Image tall(const image::Image& picture, std::uint32_t width, std::uint32_t height) {
  image::Image tiled = image::Image::truecolour(width, height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      tiled.setPixel(x, y, picture.pixel(x, y % picture.height()));
  return tiled;
}

// In both writings: a shorter ±1 hide walks the start of the longer one's coins.
TEST(HidingSimulation, PrefixesAndRowsAgreeWithThePictureHiddenOnce) {
  const image::Image source = testing::photo("coffee");
  for (const auto writing : {carrier::Writing::Replacement, carrier::Writing::Matching})
    for (const image::Image& carrier : {testing::cutTo(source, 96, 140),
                                        testing::cutTo(source, 100, 140), tall(source, 90, 2100)}) {
      const std::uint32_t width = carrier.width();
      const Raster raster(carrier);
      const HidingSimulation simulation(raster, 9, writing);
      const std::uint64_t largestRecord =
          carrier::ComputeCapacity(carrier.width(), carrier.height()) - 1 + 15;
      // No record, one and two bytes in a last group, a record ending at a row's end (96: 37
      // bytes), groups across row ends (100), many rows, the largest record.
      for (std::uint64_t recordBytes : {0u, 16u, 17u, 37u, 38u, 1000u, 2345u}) {
        for (const std::uint64_t length : {recordBytes, largestRecord}) {
          SCOPED_TRACE(std::to_string(width) + " " + std::to_string(length));
          image::Image hidden = carrier;
          hideRandomRecord(hidden, length, 9, writing);
          const std::span<const std::uint8_t> pixels = hidden.truecolourPixels();
          EXPECT_TRUE(std::ranges::equal(simulation.rowsAfter(length, carrier.height()), pixels));
          const Checkpoints& checkpoints = simulation.checkpoints();
          ValueHistogram direct{};
          for (std::uint64_t i = 0, begin = 0; i < checkpoints.count();
               begin = checkpoints.end(i++)) {
            addPixels(direct, pixels.subspan(3 * begin, 3 * (checkpoints.end(i) - begin)));
            EXPECT_EQ(simulation.prefixHistogram(length, i), direct) << i;
          }
          for (std::uint32_t rows : {0u, 1u, 2u, 7u, 33u, 140u, 1001u, 2100u}) {
            if (rows > carrier.height()) continue;
            EXPECT_EQ(simulation.tallies(length, rows),
                      countRows(pixels.first(std::size_t{3} * width * rows), width))
                << rows;
          }
        }
      }
    }
}

}  // namespace
}  // namespace velmoor::analysis
