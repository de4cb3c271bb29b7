// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/CarrierFacts.h"

#include "carrier/CarrierLayout.h"
#include "image/FormatRegistry.h"

namespace velmoor::runs {

std::optional<std::int32_t> carrierCapacity(const image::Image& picture) {
  return carrier::carrierCapacity(picture.width(), picture.height());
}

CarrierFacts describeCarrier(const image::Image& picture) {
  const image::Codec* codec = image::findCodec(picture.sourceFormat());
  return {codec ? codec->name : std::string_view("unknown"),
          picture.width(),
          picture.height(),
          picture.bitsPerPixel(),
          picture.isGrayScale(),
          carrierCapacity(picture)};
}

}  // namespace velmoor::runs
