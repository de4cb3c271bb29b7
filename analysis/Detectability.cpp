// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Detectability.h"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <vector>

#include "analysis/AdjacencyHcf.h"
#include "analysis/ChiSquareAttack.h"
#include "analysis/ClippedSteps.h"
#include "analysis/HidingSimulation.h"
#include "analysis/LsbTallies.h"
#include "analysis/Raster.h"
#include "analysis/ShareEstimates.h"
#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"

namespace velmoor::analysis {

namespace {

// The rows a record of this length touches.
std::uint64_t rowsFilled(std::uint32_t width, std::uint64_t recordBytes) {
  const std::uint64_t pixels = carrier::pixelsFilled(recordBytes);
  return (pixels + width - 1) / width;
}

// The rows a record with this payload touches, widened to kMinimumStripPixels.
std::uint32_t stripRowsFor(std::uint32_t width, std::uint32_t height, std::uint64_t payloadBytes) {
  if (width == 0) return 0;
  const std::uint64_t rows = std::max(rowsFilled(width, payloadBytes + carrier::kRecordHeadLength),
                                      (kMinimumStripPixels + width - 1) / width);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, height));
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

// The band of as many rows as the strip right above it, or what the picture has left.
std::uint32_t bandAboveEnd(std::uint32_t height, std::uint32_t stripRows) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{2} * stripRows, height));
}

// Which readings of a picture are wanted: all, or only those that scatter from one hide to the
// next (the chi-square run and the strip's), which spare a count over the whole picture.
enum class Wanted { All, Scattering };

// The adjacency readings, from rows 0 .. bandAboveEnd - 1 (`lowRows`) and the whole picture.
void addAdjacencyReadings(Readings& readings, std::span<const std::uint8_t> lowRows,
                          const RasterParts& whole, std::uint32_t width,
                          Wanted wanted = Wanted::All) {
  const std::size_t stripBytes = std::size_t{3} * width * readings.stripRows;
  const auto strip = lowRows.first(std::min(stripBytes, lowRows.size()));
  if (wanted == Wanted::All) readings.hcf = calibratedHcfCom(whole, width);
  readings.stripClipped = clippedShare(strip);
  readings.clippedSteps = clippedStepRatio(strip);
  const auto inStrip = calibratedHcfCom(strip, width);
  const auto above = calibratedHcfCom(lowRows.subspan(strip.size()), width);
  if (inStrip && above) readings.stripHcf = *inStrip / *above;
}

// Rows first .. last - 1 of a picture in two parts, as one piece.
std::vector<std::uint8_t> joinedRows(const RasterParts& picture, std::uint32_t width,
                                     std::uint32_t first, std::uint32_t last) {
  const std::uint64_t rowBytes = std::uint64_t{3} * width;
  std::vector<std::uint8_t> rows;
  rows.reserve((last - first) * rowBytes);
  picture.forEachPiece(first * rowBytes, last * rowBytes,
                       [&](auto piece) { rows.insert(rows.end(), piece.begin(), piece.end()); });
  return rows;
}

// Readings of a picture of width x height pixels held in two parts; a head of an odd number of
// rows must be the whole picture.
Readings readingsOf(const RasterParts& picture, std::uint32_t width, std::uint32_t height,
                    std::uint32_t stripRows, Wanted wanted = Wanted::All) {
  const std::uint64_t rowBytes = std::uint64_t{3} * width;
  const auto tallyRows = [&](std::uint32_t first, std::uint32_t last) {
    LsbTallies tallies;
    picture.forEachPiece(first * rowBytes, last * rowBytes,
                         [&](auto piece) { tallies += countRows(piece, width); });
    return tallies;
  };
  const LsbTallies strip = tallyRows(0, stripRows);
  const LsbTallies whole = wanted == Wanted::All ? strip + tallyRows(stripRows, height) : strip;
  Readings readings = readingsFrom(whole, strip, stripRows, chiSquareRun(picture));
  if (wanted == Wanted::Scattering) readings.rs = readings.spa = {};
  addAdjacencyReadings(readings, joinedRows(picture, width, 0, bandAboveEnd(height, stripRows)),
                       picture, width, wanted);
  return readings;
}

std::int32_t capacityOf(const image::Image& picture) {
  return carrier::carrierCapacity(picture.width(), picture.height()).value_or(0);
}

Report reportFrame(const image::Image& picture, std::uint32_t stripPayloadBytes) {
  Report report;
  report.width = picture.width();
  report.height = picture.height();
  report.capacityBytes = capacityOf(picture);
  report.stripPayloadBytes = stripPayloadBytes;
  report.jpeg = readJpegTrace(picture);
  return report;
}

// Readings after hiding `payloadBytes`, or of the carrier as it is when `recordBytes` is 0.
Readings simulatedReadings(const HidingSimulation& simulation, const Raster& carrier,
                           std::uint64_t recordBytes, std::uint32_t stripRows) {
  Readings readings = readingsFrom(simulation.tallies(recordBytes, carrier.height()),
                                   simulation.tallies(recordBytes, stripRows), stripRows,
                                   simulation.chiSquareRun(recordBytes));
  const auto picture = simulation.rowsAfter(recordBytes, carrier.height());
  // The strip over the band of as many rows above it, as analysePicture reads it.
  const std::size_t bandBytes =
      std::size_t{3} * carrier.width() * bandAboveEnd(carrier.height(), stripRows);
  addAdjacencyReadings(readings, std::span(picture).first(bandBytes), {{}, picture},
                       carrier.width());
  return readings;
}

// The readings after hiding random bits once, counted in a copy of the rows the record and the
// adjacency tests touch; the rows above are read in place.
Readings readingsAfterHiding(const image::Image& carrier, std::uint32_t payloadBytes,
                             std::uint64_t seed, carrier::Writing writing, Wanted wanted) {
  const Raster raster(carrier);
  const std::uint32_t width = raster.width(), height = raster.height();
  const std::uint64_t recordBytes = std::uint64_t{payloadBytes} + carrier::kRecordHeadLength;
  const std::uint32_t stripRows = stripRowsFor(width, height, payloadBytes);
  // The rows the record fills and one more: in them the record's groups lie exactly where they
  // lie in the whole carrier, the last eight pixels, which the layout never uses, beyond them.
  // Whole 2 x 2 blocks and the band above the strip, for the adjacency tests.
  const std::uint64_t needed =
      std::max<std::uint64_t>(rowsFilled(width, recordBytes) + 1, bandAboveEnd(height, stripRows));
  const auto headRows =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(needed + needed % 2, height));
  image::Image head = image::Image::truecolour(width, headRows);
  std::ranges::copy(raster.rows(0, headRows), head.truecolourPixels().begin());
  hideRandomRecord(head, recordBytes, seed, writing);
  return readingsOf({head.truecolourPixels(), raster.rows(headRows, height)}, width, height,
                    stripRows, wanted);
}

// Whole-picture HCF-COM after hiding a record: the clean picture's counts with those of the
// rows the record touches swapped for theirs after hiding. The rows swapped reach two rows past
// the record and end on an even row, so that every pair and 2 x 2 block outside them is the
// clean picture's in both.
std::optional<double> hcfAfterHiding(const HidingSimulation& simulation, const Raster& carrier,
                                     const AdjacencyCounts& cleanCounts,
                                     std::uint64_t recordBytes) {
  std::uint64_t rows = rowsFilled(carrier.width(), recordBytes) + 3;
  rows += rows % 2;
  if (rows >= carrier.height()) {
    const auto picture = simulation.rowsAfter(recordBytes, carrier.height());
    return calibratedHcfCom(picture, carrier.width());
  }
  const auto touched = static_cast<std::uint32_t>(rows);
  AdjacencyCounts counts = cleanCounts;
  counts.subtract(adjacencyCounts(carrier.rows(0, touched), carrier.width()));
  counts.add(adjacencyCounts(simulation.rowsAfter(recordBytes, touched), carrier.width()));
  return calibratedHcfCom(counts);
}

// Whether one test flags the carrier after hiding `payloadBytes`; only that test is computed.
// `cleanCounts` are the clean carrier's adjacency counts.
bool flagsAfterHiding(Detector detector, const HidingSimulation& simulation, const Raster& carrier,
                      const AdjacencyCounts& cleanCounts, std::uint32_t payloadBytes) {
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
    case Detector::ClippedSteps: {
      const auto rows = stripRowsFor(carrier.width(), carrier.height(), payloadBytes);
      readings.clippedSteps = clippedStepRatio(simulation.rowsAfter(recordBytes, rows));
      break;
    }
    case Detector::Hcf:
      readings.hcf = hcfAfterHiding(simulation, carrier, cleanCounts, recordBytes);
      break;
    case Detector::StripHcf: {
      readings.stripRows = stripRowsFor(carrier.width(), carrier.height(), payloadBytes);
      const auto picture =
          simulation.rowsAfter(recordBytes, bandAboveEnd(carrier.height(), readings.stripRows));
      // The whole-picture reading is not wanted; the band stands in for it.
      addAdjacencyReadings(readings, picture, {{}, picture}, carrier.width());
      break;
    }
    case Detector::CoefficientChiSquare:
    case Detector::CalibratedHistogram:
      break;  // a JPEG file's, never a classic record's
  }
  return flags(detector, readings);
}

bool isAdjacencyTest(Detector detector) {
  return detector == Detector::Hcf || detector == Detector::StripHcf;
}

// Bisection over the multiples of `step` up to `largest`: the readings grow with the payload,
// give or take the noise of the random bits. The answer was tested unflagged and the payload
// `step` bytes larger (or `largest`) flagged.
std::optional<std::uint32_t> largestUnflagged(Detector detector, const HidingSimulation& simulation,
                                              const Raster& carrier,
                                              const AdjacencyCounts& cleanCounts,
                                              std::uint32_t largest, std::uint32_t step) {
  const auto flagged = [&](std::uint32_t payload) {
    return flagsAfterHiding(detector, simulation, carrier, cleanCounts, payload);
  };
  if (flagged(0)) return std::nullopt;
  if (!flagged(largest)) return largest;
  const auto payloadAt = [&](std::uint32_t i) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{i} * step, largest));
  };
  std::uint32_t unflagged = 0, flaggedAt = (largest + step - 1) / step;
  while (flaggedAt - unflagged > 1) {
    const std::uint32_t middle = unflagged + (flaggedAt - unflagged) / 2;
    (flagged(payloadAt(middle)) ? flaggedAt : unflagged) = middle;
  }
  return payloadAt(unflagged);
}

// The range one more hide falls in 99 times in 100, were the readings of hides normally
// scattered: a prediction interval from Student's t over the seeds' readings. The seeds' own
// lowest and highest alone would leave one more hide outside two times in seeds + 1.
ReadingRange predictionInterval(const std::vector<double>& readings) {
  const auto n = static_cast<double>(readings.size());
  double mean = 0;
  for (const double r : readings) mean += r / n;
  double squares = 0;
  for (const double r : readings) squares += (r - mean) * (r - mean);
  const double deviation = std::sqrt(squares / (n - 1));
  const boost::math::students_t t(n - 1);
  const double reach =
      boost::math::quantile(boost::math::complement(t, 0.005)) * deviation * std::sqrt(1 + 1 / n);
  return {mean - reach, mean + reach};
}

std::optional<ReadingRange> predictionInterval(const std::vector<std::optional<double>>& readings) {
  std::vector<double> present;
  for (const auto& r : readings)
    if (r) present.push_back(*r);
  if (present.size() < 2) return std::nullopt;
  return predictionInterval(present);
}

// A chi-square run is a share of the picture.
ReadingRange shareInterval(const std::vector<double>& readings) {
  const ReadingRange range = predictionInterval(readings);
  return {std::max(range.low, 0.0), std::min(range.high, 1.0)};
}

}  // namespace

SeedSpread spreadOf(const std::vector<Readings>& hides) {
  std::vector<double> chiSquareRuns, coefficientChiSquareRuns;
  std::vector<std::optional<double>> stripRs, stripHcf, calibratedChange;
  for (const Readings& readings : hides) {
    chiSquareRuns.push_back(readings.chiSquareRun);
    coefficientChiSquareRuns.push_back(readings.coefficientChiSquareRun);
    stripRs.push_back(readings.stripRs.pooled);
    stripHcf.push_back(readings.stripHcf);
    calibratedChange.push_back(readings.calibratedChange);
  }
  SeedSpread spread;
  spread.seeds = static_cast<std::uint32_t>(hides.size());
  spread.chiSquareRun = shareInterval(chiSquareRuns);
  spread.coefficientChiSquareRun = shareInterval(coefficientChiSquareRuns);
  spread.stripRs = predictionInterval(stripRs);
  spread.stripHcf = predictionInterval(stripHcf);
  spread.calibratedChange = predictionInterval(calibratedChange);
  return spread;
}

SeedSpread spreadOver(const Readings& first, const image::Image& carrier,
                      std::uint32_t payloadBytes, std::uint64_t seed, carrier::Writing writing) {
  std::vector<Readings> hides = {first};
  for (std::uint64_t s = seed + 1; s < seed + kSpreadSeeds; ++s)
    hides.push_back(readingsAfterHiding(carrier, payloadBytes, s, writing, Wanted::Scattering));
  return spreadOf(hides);
}

static_assert(
    [] {
      for (std::size_t i = 0; i < kDetectorFacts.size(); ++i)
        if (kDetectorFacts[i].detector != static_cast<Detector>(i)) return false;
      return kDetectorFacts.size() == kDetectors.size() + kCoefficientDetectors.size();
    }(),
    "one row of facts for every detector, in the same order");

std::span<const Detector> detectorsOf(Domain domain) {
  if (domain == Domain::Coefficients) return kCoefficientDetectors;
  return kDetectors;
}

const DetectorFacts& factsOf(Detector detector) {
  return kDetectorFacts.at(static_cast<std::size_t>(detector));
}

double thresholdOf(Detector detector) { return factsOf(detector).threshold; }

bool flagsLowReadings(Detector detector) { return factsOf(detector).flagsLowReadings; }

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
    case Detector::Hcf:
      return readings.hcf;
    case Detector::StripHcf:
      return readings.stripHcf;
    case Detector::ClippedSteps:
      return readings.clippedSteps;
    case Detector::CoefficientChiSquare:
      return readings.coefficientChiSquareRun;
    case Detector::CalibratedHistogram:
      return readings.calibratedChange;
  }
  return std::nullopt;
}

bool flags(Detector detector, const Readings& readings) {
  const auto reading = readingOf(detector, readings);
  if (!reading) return false;
  return flagsLowReadings(detector) ? *reading <= thresholdOf(detector)
                                    : *reading >= thresholdOf(detector);
}

Report analysePicture(const image::Image& picture, std::uint32_t stripPayloadBytes) {
  Report report = reportFrame(picture, stripPayloadBytes);
  const Raster raster(picture);
  report.readings = readingsOf({raster.bytes(), {}}, raster.width(), raster.height(),
                               stripRowsFor(raster.width(), raster.height(), stripPayloadBytes));
  return report;
}

std::uint32_t adjacencySearchStep(const image::Image& carrier) {
  return std::max<std::uint32_t>(
      1, static_cast<std::uint32_t>(capacityOf(carrier) - 1) / kAdjacencySearchSteps);
}

PredictionRefusal checkPrediction(const image::Image& carrier, std::uint64_t payloadBytes) {
  const auto capacity = carrier::carrierCapacity(carrier.width(), carrier.height());
  if (!capacity) return PredictionRefusal::CarrierTooNarrow;
  if (payloadBytes >= static_cast<std::uint64_t>(*capacity))
    return PredictionRefusal::PayloadTooLarge;
  return PredictionRefusal::None;
}

Prediction predictAfterHiding(const image::Image& carrier, std::uint32_t payloadBytes,
                              std::uint64_t seed, carrier::Writing writing) {
  const Raster raster(carrier);
  const HidingSimulation simulation(raster, seed, writing);
  const auto stripRows = stripRowsFor(raster.width(), raster.height(), payloadBytes);
  Prediction prediction;
  prediction.now = reportFrame(carrier, payloadBytes);
  prediction.now.readings = simulatedReadings(simulation, raster, 0, stripRows);
  prediction.payloadBytes = payloadBytes;
  prediction.writing = writing;
  prediction.after = simulatedReadings(
      simulation, raster, std::uint64_t{payloadBytes} + carrier::kRecordHeadLength, stripRows);
  prediction.spread = spreadOver(prediction.after, carrier, payloadBytes, seed, writing);
  const auto largest = static_cast<std::uint32_t>(capacityOf(carrier) - 1);
  // A test that flags the payload asked about is searched below it: with the same random bits
  // the readings are the same, so the report never names a larger unflagged payload.
  const AdjacencyCounts cleanCounts = adjacencyCounts(raster.bytes(), raster.width());
  for (std::size_t t = 0; t < kDetectors.size(); ++t)
    prediction.largestUnflaggedPayload[t] =
        largestUnflagged(kDetectors[t], simulation, raster, cleanCounts,
                         flags(kDetectors[t], prediction.after) ? payloadBytes : largest,
                         isAdjacencyTest(kDetectors[t]) ? adjacencySearchStep(carrier) : 1);
  return prediction;
}

Readings simulateHiding(const image::Image& carrier, std::uint32_t payloadBytes, std::uint64_t seed,
                        carrier::Writing writing) {
  return readingsAfterHiding(carrier, payloadBytes, seed, writing, Wanted::All);
}

}  // namespace velmoor::analysis
