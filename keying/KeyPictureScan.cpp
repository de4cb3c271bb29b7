// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/KeyPictureScan.h"

#include <algorithm>

namespace velmoor::keying {

// Gathers everything in one pass over the pixels, then adds the digest's outside positions
// arithmetically instead of visiting them.
KeyPictureScan scanKeyPicture(const image::Image& picture, std::uint32_t width,
                              std::uint32_t height) {
  KeyPictureScan scan;
  const std::uint32_t square = std::min(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const image::Colour c = picture.pixel(x, y);
      // Weighting by x + y makes the position sums depend on where a value occurs, not just how
      // often.
      const std::uint32_t position = x + y;
      scan.counts[0][c.red] += 1;
      scan.counts[1][c.green] += 1;
      scan.counts[2][c.blue] += 1;
      scan.positionSums[0][c.red] += position;
      scan.positionSums[1][c.green] += position;
      scan.positionSums[2][c.blue] += position;
      // Only the square feeds the digest, while counts and position sums cover the whole picture.
      // At 4 x 3, nine pixels enter here and the column x = 3 does not.
      if (x < square && y < square) {
        scan.sumRG += std::uint32_t{c.red} * c.green;
        scan.sumBG += std::uint32_t{c.blue} * c.green;
        scan.sumRGB += std::uint32_t{c.red} + c.green + c.blue;
      }
    }
  }
  // The digest's reads outside the picture all return the same fallback colour; adding it
  // `outside` times modulo 2^32 is one wrapping multiplication.
  const auto outside =
      static_cast<std::uint32_t>(std::uint64_t{width} * height - std::uint64_t{square} * square);
  // Coordinates (-1, -1) lie outside any picture, so this reads the fallback colour. At 4 x 3 it
  // is added 12 - 9 = 3 times.
  const image::Colour f = picture.pixel(-1, -1);
  scan.sumRG += outside * (std::uint32_t{f.red} * f.green);
  scan.sumBG += outside * (std::uint32_t{f.blue} * f.green);
  scan.sumRGB += outside * (std::uint32_t{f.red} + f.green + f.blue);
  return scan;
}

}  // namespace velmoor::keying
