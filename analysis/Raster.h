// SPDX-License-Identifier: GPL-3.0-or-later
// A picture's pixels as the tests read them: 24-bit R G B, rows back to back from the bottom row,
// so that raster order is the order in which a record is embedded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "image/Image.h"

namespace velmoor::analysis {

class Raster {
 public:
  // Palette pictures are read through a 24-bit copy, as the hide run promotes every carrier.
  explicit Raster(const image::Image& picture);
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  const image::Image& picture() const { return promoted_ ? *promoted_ : source_; }
  std::uint32_t width() const { return picture().width(); }
  std::uint32_t height() const { return picture().height(); }
  std::uint64_t pixelCount() const { return std::uint64_t{width()} * height(); }

  std::span<const std::uint8_t> bytes() const { return picture().truecolourPixels(); }
  // Rows first .. last - 1, and pixels first .. last - 1 in raster order.
  std::span<const std::uint8_t> rows(std::uint32_t first, std::uint32_t last) const;
  std::span<const std::uint8_t> pixels(std::uint64_t first, std::uint64_t last) const;

 private:
  const image::Image& source_;
  std::optional<image::Image> promoted_;
};

// A 24-bit raster held in two pieces: its bottom rows apart (a copy with a record in them) and
// the rows above them in place. Saves copying a whole carrier for a short record.
struct RasterParts {
  std::span<const std::uint8_t> head;  // whole rows
  std::span<const std::uint8_t> rest;

  std::uint64_t size() const { return head.size() + rest.size(); }
  // Hands bytes first .. last - 1 to `use` as one or two contiguous pieces, which meet at the
  // end of a row.
  template <class Use>
  void forEachPiece(std::uint64_t first, std::uint64_t last, Use use) const {
    if (first < head.size()) {
      const std::uint64_t end = std::min<std::uint64_t>(last, head.size());
      use(head.subspan(first, end - first));
    }
    if (last > head.size()) {
      const std::uint64_t begin = std::max<std::uint64_t>(first, head.size()) - head.size();
      use(rest.subspan(begin, last - head.size() - begin));
    }
  }
};

}  // namespace velmoor::analysis
