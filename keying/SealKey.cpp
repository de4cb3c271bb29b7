#include "keying/SealKey.h"

#include <sodium.h>

#include <vector>

#include "keying/Sodium.h"

namespace velmoor::keying {

static_assert(kSealKeyLength == crypto_generichash_KEYBYTES);

namespace {

class Blake2b {
 public:
  Blake2b() {
    requireSodium();
    crypto_generichash_init(&state_, nullptr, 0, kSealKeyLength);
  }
  void add(const void* bytes, std::size_t length) {
    crypto_generichash_update(&state_, static_cast<const unsigned char*>(bytes), length);
  }
  void addUint32(std::uint32_t value) {
    const std::uint8_t little[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    add(little, sizeof little);
  }
  void addColour(image::Colour c) {
    const std::uint8_t rgb[3] = {c.red, c.green, c.blue};
    add(rgb, sizeof rgb);
  }
  SealKey finish() {
    SealKey key;
    crypto_generichash_final(&state_, key.bytes.data(), key.bytes.size());
    return key;
  }

 private:
  crypto_generichash_state state_{};
};

}  // namespace

SealKey deriveSealKey(const image::Image& keyPicture) {
  const std::uint32_t width = keyPicture.width(), height = keyPicture.height();
  Blake2b hash;
  hash.add(kSealKeyDomain.data(), kSealKeyDomain.size());
  hash.addUint32(width);
  hash.addUint32(height);
  if (!keyPicture.hasPalette()) {
    // Truecolour rows already hold red, green, blue per pixel, bottom row first.
    const auto raster = keyPicture.truecolourPixels();
    hash.add(raster.data(), raster.size());
  } else {
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const image::Colour c = keyPicture.pixel(x, y);
        row[3 * x] = c.red;
        row[3 * x + 1] = c.green;
        row[3 * x + 2] = c.blue;
      }
      hash.add(row.data(), row.size());
    }
  }
  // The digest reads this colour for every position of its swapped grid outside the picture.
  if (width != height) hash.addColour(keyPicture.pixel(-1, -1));
  return hash.finish();
}

}  // namespace velmoor::keying
