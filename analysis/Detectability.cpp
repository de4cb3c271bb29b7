#include "analysis/Detectability.h"

#include <algorithm>

#include "analysis/ChiSquareAttack.h"
#include "analysis/HidingSimulation.h"
#include "analysis/LsbTallies.h"
#include "analysis/Raster.h"
#include "analysis/ShareEstimates.h"
#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"

namespace velmoor::analysis {

namespace {

constexpr std::uint64_t kGroupPixels = 8;

// The rows a record with this payload touches, widened to kMinimumStripPixels.
std::uint32_t stripRowsFor(std::uint32_t width, std::uint32_t height, std::uint64_t payloadBytes) {
  if (width == 0) return 0;
  const std::uint64_t recordBytes = payloadBytes + carrier::kRecordHeadLength;
  const std::uint64_t pixels =
      std::max(kGroupPixels * ((recordBytes + 2) / 3), kMinimumStripPixels);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>((pixels + width - 1) / width, height));
}

template <class Estimate>
ShareReading shareReading(const LsbTallies& tallies, Estimate estimate) {
  ShareReading reading;
  for (int c = 0; c < 3; ++c) reading.channels[c] = estimate(tallies.channels[c]);
  reading.pooled = estimate(tallies.pooled());
  return reading;
}

std::optional<double> rsOf(const ChannelTallies& t) { return rsEstimate(t.rs); }
std::optional<double> spaOf(const ChannelTallies& t) { return spaEstimate(t.spa); }

Readings readingsFrom(const LsbTallies& whole, const LsbTallies& strip, std::uint32_t stripRows,
                      double chiSquareRun) {
  Readings readings;
  readings.rs = shareReading(whole, rsOf);
  readings.spa = shareReading(whole, spaOf);
  readings.chiSquareRun = chiSquareRun;
  readings.stripRs = shareReading(strip, rsOf);
  readings.stripRows = stripRows;
  return readings;
}

std::int32_t capacityOf(const image::Image& picture) {
  if (picture.width() < carrier::kMinimumCarrierWidth) return 0;
  return carrier::ComputeCapacity(picture.width(), picture.height());
}

Report reportFrame(const image::Image& picture, std::uint32_t stripPayloadBytes) {
  Report report;
  report.width = picture.width();
  report.height = picture.height();
  report.capacityBytes = capacityOf(picture);
  report.stripPayloadBytes = stripPayloadBytes;
  return report;
}

// Readings after hiding `payloadBytes`, or of the carrier as it is when `recordBytes` is 0.
Readings simulatedReadings(const HidingSimulation& simulation, const Raster& carrier,
                           std::uint64_t recordBytes, std::uint32_t stripRows) {
  return readingsFrom(simulation.tallies(recordBytes, carrier.height()),
                      simulation.tallies(recordBytes, stripRows), stripRows,
                      simulation.chiSquareRun(recordBytes));
}

// Whether one test flags the carrier after hiding `payloadBytes`; only that test is computed.
bool flagsAfterHiding(Detector detector, const HidingSimulation& simulation, const Raster& carrier,
                      std::uint32_t payloadBytes) {
  const std::uint64_t recordBytes = std::uint64_t{payloadBytes} + carrier::kRecordHeadLength;
  Readings readings;
  switch (detector) {
    case Detector::Rs:
      readings.rs.pooled =
          rsEstimate(simulation.tallies(recordBytes, carrier.height()).pooled().rs);
      break;
    case Detector::Spa:
      readings.spa.pooled =
          spaEstimate(simulation.tallies(recordBytes, carrier.height()).pooled().spa);
      break;
    case Detector::ChiSquare:
      readings.chiSquareRun = simulation.chiSquareRun(recordBytes);
      break;
    case Detector::StripRs: {
      const auto rows = stripRowsFor(carrier.width(), carrier.height(), payloadBytes);
      readings.stripRs.pooled = rsEstimate(simulation.tallies(recordBytes, rows).pooled().rs);
      break;
    }
  }
  return flags(detector, readings);
}

// Bisection: the readings grow with the payload, give or take the noise of the random bits.
std::optional<std::uint32_t> largestUnflagged(Detector detector, const HidingSimulation& simulation,
                                              const Raster& carrier, std::uint32_t largest) {
  const auto flagged = [&](std::uint32_t payload) {
    return flagsAfterHiding(detector, simulation, carrier, payload);
  };
  if (flagged(0)) return std::nullopt;
  if (!flagged(largest)) return largest;
  std::uint32_t unflagged = 0, flaggedAt = largest;
  while (flaggedAt - unflagged > 1) {
    const std::uint32_t middle = unflagged + (flaggedAt - unflagged) / 2;
    (flagged(middle) ? flaggedAt : unflagged) = middle;
  }
  return unflagged;
}

}  // namespace

double thresholdOf(Detector detector) {
  switch (detector) {
    case Detector::Rs:
      return kRsThreshold;
    case Detector::Spa:
      return kSpaThreshold;
    case Detector::ChiSquare:
      return kChiSquareRunThreshold;
    case Detector::StripRs:
      return kStripRsThreshold;
  }
  return 0;
}

std::optional<double> readingOf(Detector detector, const Readings& readings) {
  switch (detector) {
    case Detector::Rs:
      return readings.rs.pooled;
    case Detector::Spa:
      return readings.spa.pooled;
    case Detector::ChiSquare:
      return readings.chiSquareRun;
    case Detector::StripRs:
      return readings.stripRs.pooled;
  }
  return std::nullopt;
}

bool flags(Detector detector, const Readings& readings) {
  const auto reading = readingOf(detector, readings);
  return reading && *reading >= thresholdOf(detector);
}

Report analysePicture(const image::Image& picture, std::uint32_t stripPayloadBytes) {
  Report report = reportFrame(picture, stripPayloadBytes);
  const Raster raster(picture);
  const auto stripRows = stripRowsFor(raster.width(), raster.height(), stripPayloadBytes);
  const LsbTallies strip = countRows(raster.rows(0, stripRows), raster.width());
  const LsbTallies rest = countRows(raster.rows(stripRows, raster.height()), raster.width());
  report.readings = readingsFrom(strip + rest, strip, stripRows, chiSquareRun(raster.bytes()));
  return report;
}

PredictionRefusal checkPrediction(const image::Image& carrier, std::uint64_t payloadBytes) {
  if (carrier.width() < carrier::kMinimumCarrierWidth) return PredictionRefusal::CarrierTooNarrow;
  if (payloadBytes >= static_cast<std::uint64_t>(capacityOf(carrier)))
    return PredictionRefusal::PayloadTooLarge;
  return PredictionRefusal::None;
}

Prediction predictAfterHiding(const image::Image& carrier, std::uint32_t payloadBytes,
                              std::uint64_t seed) {
  const Raster raster(carrier);
  const HidingSimulation simulation(raster, seed);
  const auto stripRows = stripRowsFor(raster.width(), raster.height(), payloadBytes);
  Prediction prediction;
  prediction.now = reportFrame(carrier, payloadBytes);
  prediction.now.readings = simulatedReadings(simulation, raster, 0, stripRows);
  prediction.payloadBytes = payloadBytes;
  prediction.after = simulatedReadings(
      simulation, raster, std::uint64_t{payloadBytes} + carrier::kRecordHeadLength, stripRows);
  const auto largest = static_cast<std::uint32_t>(capacityOf(carrier) - 1);
  for (std::size_t t = 0; t < kDetectors.size(); ++t)
    prediction.largestUnflaggedPayload[t] =
        largestUnflagged(kDetectors[t], simulation, raster, largest);
  return prediction;
}

Readings simulateHiding(const image::Image& carrier, std::uint32_t payloadBytes,
                        std::uint64_t seed) {
  const Raster raster(carrier);
  image::Image hidden = raster.picture();
  carrier::EmbedRecord(
      hidden, randomCiphertext(std::uint64_t{payloadBytes} + carrier::kRecordHeadLength, seed));
  return analysePicture(hidden, payloadBytes).readings;
}

}  // namespace velmoor::analysis
