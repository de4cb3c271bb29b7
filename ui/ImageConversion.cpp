// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ImageConversion.h"

#include <cstring>

namespace velmoor::ui {

// Builds the copy in one pass over the rows: rows without a palette are copied whole, palette rows
// are looked up index by index.
QImage toQImage(const image::Image& picture) {
  if (!picture.isValid()) return {};
  const auto width = static_cast<int>(picture.width());
  const auto height = static_cast<int>(picture.height());
  QImage out(width, height, QImage::Format_RGB888);
  if (out.isNull()) return {};
  for (std::uint32_t y = 0; y < picture.height(); ++y) {
    uchar* line = out.scanLine(height - 1 - static_cast<int>(y));
    if (!picture.hasPalette()) {
      const auto row = picture.row(y);
      std::memcpy(line, row.data(), row.size());
      continue;
    }
    const auto& palette = picture.palette();
    const auto indices = picture.row(y);
    for (std::size_t x = 0; x < indices.size(); ++x) {
      // An index beyond the palette's end draws as a default Colour instead of reading past it.
      const image::Colour c = indices[x] < palette.size() ? palette[indices[x]] : image::Colour{};
      line[3 * x] = c.red;
      line[3 * x + 1] = c.green;
      line[3 * x + 2] = c.blue;
    }
  }
  return out;
}

}  // namespace velmoor::ui
