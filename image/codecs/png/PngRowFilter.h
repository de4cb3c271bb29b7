// SPDX-License-Identifier: GPL-3.0-or-later
// The five PNG row filters and the choice among them for one row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmoor::image::codecs {

class PngRowFilter {
 public:
  // `bytesPerPixel` is 1, 3 or 4. Without `adaptive`, every row is stored unfiltered (filter 0).
  PngRowFilter(std::size_t rowBytes, unsigned bytesPerPixel, bool adaptive);

  // Writes the filter type and the filtered bytes of `row` to `out` (1 + rowBytes bytes).
  // `above` is the unfiltered row above it, all zero for the top row. Adaptive filtering takes
  // the filter whose bytes, read as signed, have the least sum of magnitudes.
  void filter(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
              std::span<std::uint8_t> out);

 private:
  std::size_t rowBytes_;
  unsigned bytesPerPixel_;
  bool adaptive_;
  std::vector<std::uint8_t> candidates_;  // Sub, Up, Average and Paeth, one row each
};

}  // namespace velmoor::image::codecs
