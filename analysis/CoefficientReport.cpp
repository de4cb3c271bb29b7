// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/CoefficientReport.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "analysis/CoefficientAttacks.h"
#include "analysis/RandomHide.h"

namespace velmoor::analysis {

namespace {

// Runs the two coefficient attacks and gathers their results as the only readings set here. Both
// the present state and each simulated hide pass through this one function, so their numbers
// compare directly. A prediction reads the untouched photograph first, then a fresh copy per seed,
// and hands all those readings to spreadOf.
Readings readingsOf(const image::JpegCoefficients& photograph) {
  Readings readings;
  readings.coefficientChiSquareRun = coefficientChiSquareRun(photograph);
  readings.calibratedChange = calibratedChangeShare(photograph);
  return readings;
}

}  // namespace

Report analyseCoefficients(const image::JpegCoefficients& photograph) {
  Report report;
  report.domain = Domain::Coefficients;
  report.width = photograph.width();
  report.height = photograph.height();
  // Limited before the cast, because a capacity above 2147483647 does not fit the signed 32-bit
  // field.
  report.capacityBytes = static_cast<std::int32_t>(std::min<std::uint64_t>(
      adaptive::jpeg::jpegCapacity(photograph), std::numeric_limits<std::int32_t>::max()));
  report.readings = readingsOf(photograph);
  return report;
}

PredictionRefusal checkJpegPrediction(const image::JpegCoefficients& photograph,
                                      std::uint64_t storedBytes) {
  const std::uint64_t capacity = adaptive::jpeg::jpegCapacity(photograph);
  // Tested first, so a photograph without capacity is refused even for 0 bytes; a record of
  // exactly the capacity still passes below.
  if (capacity == 0) return PredictionRefusal::CarrierTooNarrow;
  if (storedBytes > capacity) return PredictionRefusal::PayloadTooLarge;
  return PredictionRefusal::None;
}

image::JpegCoefficients hideRandomInCoefficients(
    const image::JpegCoefficients& photograph, std::uint64_t storedBytes, std::uint64_t seed,
    const adaptive::jpeg::CoefficientCoverOptions& options) {
  // hideInCoefficients changes the coefficients it is given, so the caller's photograph stays
  // clean for the next seed.
  image::JpegCoefficients hidden = photograph;
  RandomHide hide(seed, storedBytes);
  adaptive::jpeg::hideInCoefficients(hidden, hide.keys, hide.payload, hide.random, options);
  return hidden;
}

Prediction predictJpegHiding(const image::JpegCoefficients& photograph, std::uint32_t storedBytes,
                             std::uint64_t seed,
                             const adaptive::jpeg::CoefficientCoverOptions& options) {
  Prediction prediction;
  prediction.now = analyseCoefficients(photograph);
  // analyseCoefficients knows no payload, so the size is filled in here.
  prediction.now.stripPayloadBytes = storedBytes;
  prediction.payloadBytes = storedBytes;
  prediction.writing = carrier::Writing::Matching;
  prediction.layout = PredictedLayout::Jpeg;
  std::vector<Readings> hides;
  for (std::uint64_t s = seed; s < seed + kJpegSpreadSeeds; ++s)
    hides.push_back(readingsOf(hideRandomInCoefficients(photograph, storedBytes, s, options)));
  // The loop starts at `seed`, so the front entry is that seed's hide; it also counts towards the
  // spread.
  prediction.after = hides.front();
  prediction.spread = spreadOf(hides);
  return prediction;
}

}  // namespace velmoor::analysis
