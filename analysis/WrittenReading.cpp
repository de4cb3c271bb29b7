// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/WrittenReading.h"

#include <algorithm>

#include "analysis/Raster.h"
#include "analysis/ShareEstimates.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Seal.h"

namespace velmoor::analysis {

RsBeforeWriting::RsBeforeWriting(const image::Image& carrier, std::uint64_t recordBytes)
    : width_(carrier.width()), height_(carrier.height()) {
  const std::uint64_t usable = carrier::usableGroupCount(width_, height_);
  const std::uint64_t recordEnd = carrier::pixelsFilled(recordBytes);
  // The min keeps the unsigned subtraction from wrapping when the picture has fewer usable groups
  // than the seal takes; the seal then begins at pixel 0.
  const std::uint64_t sealBegin =
      carrier::kGroupPixels * (usable - std::min<std::uint64_t>(usable, carrier::kSealGroups));
  // Rounded up, so a partly filled row counts as touched: 250 pixels at width 100 give 3 rows.
  recordRows_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>((recordEnd + width_ - 1) / width_, height_));
  // Rounded down to take in the row where the seal starts, and never above recordRows_, so no row
  // is counted twice.
  sealFirstRow_ = std::max(recordRows_, static_cast<std::uint32_t>(sealBegin / width_));
  const Raster raster(carrier);
  untouched_ = countRsRows(raster.rows(recordRows_, sealFirstRow_), width_);
}

ShareReading RsBeforeWriting::after(const image::Image& written) const {
  const Raster raster(written);
  // The three row ranges meet without gap or overlap, so their sums cover the picture once.
  const LsbTallies whole = untouched_ + countRsRows(raster.rows(0, recordRows_), width_) +
                           countRsRows(raster.rows(sealFirstRow_, height_), width_);
  ShareReading reading;
  for (int c = 0; c < 3; ++c) reading.channels[c] = rsEstimate(whole.channels[c].rs);
  reading.pooled = rsEstimate(whole.pooled().rs);
  return reading;
}

}  // namespace velmoor::analysis
