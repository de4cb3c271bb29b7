// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/AdaptivePrediction.h"

#include <vector>

#include "adaptive/AdaptiveLayout.h"
#include "adaptive/LayoutKeys.h"
#include "adaptive/PixelCover.h"
#include "analysis/RandomHide.h"
#include "analysis/Raster.h"
#include "carrier/RandomBits.h"

namespace velmoor::analysis {

PredictionRefusal checkAdaptivePrediction(const image::Image& carrier, std::uint64_t storedBytes) {
  // Widened to 64 bits before multiplying, three values to a pixel, so that a large picture's
  // count cannot wrap at 32 bits.
  const std::uint64_t capacity =
      adaptive::layoutCapacity(std::uint64_t{3} * carrier.width() * carrier.height());
  // Tested before the size: with no capacity at all, any payload would otherwise be reported as
  // too large.
  if (capacity == 0) return PredictionRefusal::CarrierTooNarrow;
  if (storedBytes > capacity) return PredictionRefusal::PayloadTooLarge;
  return PredictionRefusal::None;
}

image::Image hideRandomAdaptively(const image::Image& carrier, std::uint64_t storedBytes,
                                  std::uint64_t seed) {
  // The hide writes into this picture in place, so it works on its own copy and the carrier stays
  // as it was for the next seed.
  image::Image hidden = Raster(carrier).picture();
  RandomHide hide(seed, storedBytes);
  adaptive::hideInPixels(hidden, hide.keys, hide.payload, hide.random);
  return hidden;
}

Prediction predictAdaptiveHiding(const image::Image& carrier, std::uint32_t storedBytes,
                                 std::uint64_t seed) {
  Prediction prediction;
  // Read with the same storedBytes as the hides below, so that the readings before and after cover
  // the same strip.
  prediction.now = analysePicture(carrier, storedBytes);
  prediction.payloadBytes = storedBytes;
  prediction.writing = carrier::Writing::Matching;
  prediction.layout = PredictedLayout::Adaptive;
  std::vector<Readings> hides;
  for (std::uint64_t s = seed; s < seed + kSpreadSeeds; ++s)
    hides.push_back(
        analysePicture(hideRandomAdaptively(carrier, storedBytes, s), storedBytes).readings);
  // The first entry comes from `seed` itself; it counts towards the spread as well.
  prediction.after = hides.front();
  prediction.spread = spreadOf(hides);
  return prediction;
}

}  // namespace velmoor::analysis
