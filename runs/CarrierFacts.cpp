// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/CarrierFacts.h"

#include "adaptive/AdaptiveLayout.h"
#include "adaptive/jpeg/CoefficientCover.h"
#include "carrier/CarrierLayout.h"
#include "image/FormatRegistry.h"

namespace velmoor::runs {

// Works out what a picture can hold as a carrier, by two ways in: describeCarrier starts from a
// loaded picture, describeJpegCarrier from JPEG coefficients, with describeJpegFile screening a
// file before handing its coefficients on. Both ways build the same CarrierFacts and take the JPEG
// part from jpegFacts, so a change to how one fills a field needs its counterpart in the other. No
// state is kept between calls.
std::optional<std::int32_t> carrierCapacity(const image::Image& picture) {
  return carrier::carrierCapacity(picture.width(), picture.height());
}

namespace {

std::uint64_t colourValues(const image::Image& picture) {
  // Widening the width first makes the whole product 64-bit: 40000 x 40000 pixels give
  // 4,800,000,000 values, more than 32 bits hold.
  return std::uint64_t{picture.width()} * picture.height() * 3;
}

CarrierFacts::Jpeg jpegFacts(const image::JpegCoefficients& photograph) {
  const adaptive::jpeg::JpegCapacities capacities = adaptive::jpeg::jpegCapacities(photograph);
  return {capacities.nonzeroAc, capacities.most, capacities.quiet};
}

}  // namespace

std::optional<std::int32_t> adaptiveCarrierCapacity(const image::Image& picture) {
  // Capped before the cast below, so that a larger capacity becomes INT32_MAX instead of a wrapped
  // number.
  const std::uint64_t most =
      std::min<std::uint64_t>(adaptive::layoutCapacity(colourValues(picture)), INT32_MAX);
  if (most == 0) return std::nullopt;
  return static_cast<std::int32_t>(most);
}

CarrierFacts describeCarrier(const image::Image& picture, const std::filesystem::path& path) {
  const image::Codec* codec = image::findCodec(picture.sourceFormat());
  CarrierFacts facts{codec ? codec->name : std::string_view("unknown"),
                     picture.width(),
                     picture.height(),
                     picture.bitsPerPixel(),
                     picture.isGrayScale(),
                     carrierCapacity(picture),
                     adaptive::layoutCapacity(colourValues(picture)),
                     adaptive::quietCapacity(colourValues(picture)),
                     std::nullopt};
  // Without a path, or when the coefficients cannot be read, facts.jpeg stays empty and the other
  // facts still stand.
  if (picture.sourceFormat() == image::FormatCode::Jpeg && !path.empty())
    if (const auto read = image::loadJpegCoefficients(path); read.coefficients)
      facts.jpeg = jpegFacts(*read.coefficients);
  return facts;
}

CarrierFacts describeJpegCarrier(const image::JpegCoefficients& photograph) {
  const std::uint64_t values = std::uint64_t{photograph.width()} * photograph.height() * 3;
  // A single plane means grey, which also makes the bits per pixel 8 x 1 = 8; three planes give
  // 24.
  const bool grey = photograph.planes().size() == 1;
  return {image::findCodec(image::FormatCode::Jpeg)->name,
          photograph.width(),
          photograph.height(),
          static_cast<int>(8 * photograph.planes().size()),
          grey,
          carrier::carrierCapacity(photograph.width(), photograph.height()),
          adaptive::layoutCapacity(values),
          adaptive::quietCapacity(values),
          jpegFacts(photograph)};
}

std::optional<CarrierFacts> describeJpegFile(const std::filesystem::path& path) {
  if (!image::startsLikeJpeg(path)) return std::nullopt;
  const image::CoefficientsResult read = image::loadJpegCoefficients(path);
  if (!read.coefficients) return std::nullopt;
  const image::JpegColourSpace space = read.coefficients->colourSpace();
  if (space != image::JpegColourSpace::YCbCr && space != image::JpegColourSpace::Grey)
    return std::nullopt;
  return describeJpegCarrier(*read.coefficients);
}

std::string pixelCount(const image::Image& picture) {
  return std::to_string(picture.width()) + " x " + std::to_string(picture.height());
}

}  // namespace velmoor::runs
