// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/SealKey.h"

#include <sodium.h>

#include <vector>

#include "keying/Blake2b.h"

namespace velmoor::keying {

static_assert(kSealKeyLength == crypto_generichash_KEYBYTES);

SealKey::~SealKey() { sodium_memzero(bytes.data(), bytes.size()); }

SealKey deriveSealKey(const image::Image& keyPicture) {
  const std::uint32_t width = keyPicture.width(), height = keyPicture.height();
  Blake2b hash(kSealKeyLength);
  hash.add(kSealKeyDomain);
  hash.addLittleEndian(width, 4);
  hash.addLittleEndian(height, 4);
  if (!keyPicture.hasPalette()) {
    // Truecolour rows already hold red, green, blue per pixel, bottom row first.
    hash.add(keyPicture.truecolourPixels());
  } else {
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const image::Colour c = keyPicture.pixel(x, y);
        row[3 * x] = c.red;
        row[3 * x + 1] = c.green;
        row[3 * x + 2] = c.blue;
      }
      hash.add(row);
    }
  }
  // The digest reads this colour for every position of its swapped grid outside the picture.
  if (width != height) {
    const image::Colour c = keyPicture.pixel(-1, -1);
    hash.add(std::array{c.red, c.green, c.blue});
  }
  SealKey key;
  hash.finish(key.bytes);
  return key;
}

}  // namespace velmoor::keying
