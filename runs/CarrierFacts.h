// SPDX-License-Identifier: GPL-3.0-or-later
// What a loaded picture offers as a carrier: the facts `info`, `analyse` and the hide run's
// front ends report, with the rule for a picture too narrow to hold anything in one place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "carrier/CarrierLayout.h"
#include "image/Image.h"
#include "image/JpegCoefficients.h"

namespace velmoor::runs {

// A picture narrower than this many pixels holds no message.
inline constexpr std::uint32_t kNarrowestCarrier = carrier::kMinimumCarrierWidth;

struct CarrierFacts {
  std::string_view format;  // as people name it: "PNG"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitsPerPixel = 0;
  bool greyScale = false;
  // A message file must be shorter than this many bytes; nothing when the picture is too narrow
  // to hold any message.
  std::optional<std::int32_t> capacity;
  // The adaptive layout: the most envelope bytes it stores, and those it stores quietly.
  std::uint64_t adaptiveCapacity = 0;
  std::uint64_t adaptiveQuietCapacity = 0;
  // A JPEG file's own coefficients, which the jpeg layout hides in: the envelope bytes it stores
  // at most (0.2 bits per nonzero AC coefficient) and quietly (0.1 bits per one).
  struct Jpeg {
    std::uint64_t nonzeroAc = 0;
    std::uint64_t capacity = 0;
    std::uint64_t quietCapacity = 0;
  };
  std::optional<Jpeg> jpeg;
};

// The most envelope bytes the adaptive layout stores in the picture, or nothing when it cannot
// store any (a palette picture is promoted first, as hide runs do).
std::optional<std::int32_t> adaptiveCarrierCapacity(const image::Image& picture);

// The capacity a hide run grants the picture, or nothing when it is too narrow.
std::optional<std::int32_t> carrierCapacity(const image::Image& picture);

// A picture's facts; for a JPEG file, read from `path`, its coefficients' too.
CarrierFacts describeCarrier(const image::Image& picture, const std::filesystem::path& path = {});
// A JPEG photograph's facts from its coefficients alone.
CarrierFacts describeJpegCarrier(const image::JpegCoefficients& photograph);
// A JPEG file's facts, read from its coefficients without decoding it to pixels: what
// describeCarrier says of it. Nothing for a file that is no JPEG, cannot be read so, or is coded
// in a colour space other than YCbCr or grey (whose pixels a decoder converts).
std::optional<CarrierFacts> describeJpegFile(const std::filesystem::path& path);

// The picture's size in words: "89 x 60".
std::string pixelCount(const image::Image& picture);

}  // namespace velmoor::runs
