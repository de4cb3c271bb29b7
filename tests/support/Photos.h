// SPDX-License-Identifier: GPL-3.0-or-later
// The natural photographs of tests/fixtures/photos and the ways the tests hide data in them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "carrier/CarrierLayout.h"
#include "image/ImageFile.h"

namespace velmoor::testing {

inline image::Image photo(const std::string& name) {
  auto loaded = image::loadImage(std::string(VELMOOR_FIXTURES) + "/photos/" + name + ".png",
                                 image::FormatCode::Png);
  EXPECT_TRUE(loaded.image) << name << ": " << loaded.error;
  return loaded.image ? std::move(*loaded.image) : image::Image::truecolour(1, 1);
}

// The photographs with enough texture for RS and sample pair analysis to read a share well.
inline const std::vector<std::string> kTexturedPhotos = {"astronaut", "chelsea", "coffee"};
// All of them; rocket is mostly smooth sky.
inline const std::vector<std::string> kAllPhotos = {"astronaut", "chelsea", "coffee", "rocket"};

// Every lowest bit of every value replaced by a random one.
inline image::Image withEveryLowestBitRandom(image::Image picture, std::uint32_t seed) {
  std::mt19937 random(seed);
  for (auto& value : picture.truecolourPixels())
    value = static_cast<std::uint8_t>((value & 0xFE) | (random() & 1));
  return picture;
}

// A record of random bytes with the given payload, embedded as the hide run embeds one.
inline image::Image withRandomRecord(image::Image picture, std::uint32_t payloadBytes,
                                     std::uint32_t seed) {
  std::vector<std::uint8_t> ciphertext(std::size_t{payloadBytes} + 15);
  std::mt19937 random(seed);
  for (auto& byte : ciphertext) byte = static_cast<std::uint8_t>(random());
  ciphertext[14] = 65;  // the marker every record keeps in clear
  carrier::EmbedRecord(picture, ciphertext);
  return picture;
}

// The bottom left corner of a picture, so that groups of eight pixels fit the rows exactly
// (width 96) or run on into the next row (width 100).
inline image::Image cutTo(const image::Image& picture, std::uint32_t width, std::uint32_t height) {
  image::Image cut = image::Image::truecolour(width, height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) cut.setPixel(x, y, picture.pixel(x, y));
  return cut;
}

inline std::uint32_t shareOfCapacity(const image::Image& picture, double share) {
  return static_cast<std::uint32_t>(share *
                                    carrier::ComputeCapacity(picture.width(), picture.height()));
}

}  // namespace velmoor::testing
