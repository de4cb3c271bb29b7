// SPDX-License-Identifier: GPL-3.0-or-later
// How visible hidden data is to the classic statistical tests for replaced lowest bits and for
// ±1 writing: what a picture shows now, and what a carrier would show after hiding a payload of a
// given length in either writing. Reads pictures, never changes them. The same picture, payload,
// writing and seed give the same report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/JpegTrace.h"
#include "carrier/LowBitWriter.h"
#include "image/Image.h"

namespace velmoor::analysis {

// The tests and the readings at which each flags a picture (README, "How visible is it?"). The
// first four read replaced lowest bits and flag at or above their threshold; the adjacency
// tests read ±1 writing and flag at or below theirs; the histogram test at the limits reads
// values moved off 0 and 255, and flags at or above its threshold.
enum class Detector {
  Rs,
  Spa,
  ChiSquare,
  StripRs,
  Hcf,
  StripHcf,
  ClippedSteps,
  CoefficientChiSquare,
  CalibratedHistogram
};
// What a report reads: a picture's pixels, or a JPEG file's own quantized DCT coefficients.
enum class Domain { Pixels, Coefficients };
inline constexpr std::array<Detector, 7> kDetectors = {
    Detector::Rs,  Detector::Spa,      Detector::ChiSquare,   Detector::StripRs,
    Detector::Hcf, Detector::StripHcf, Detector::ClippedSteps};
// The classic JPEG attacks (analysis/CoefficientAttacks.h); both flag at or above.
inline constexpr std::array<Detector, 2> kCoefficientDetectors = {Detector::CoefficientChiSquare,
                                                                  Detector::CalibratedHistogram};
// The tests that read a domain, in the report's order.
std::span<const Detector> detectorsOf(Domain domain);

// Calibrated by bench/calibrate-thresholds.py on 23 photographs to flag about 1 clean reading in
// 100 per test (every band of a strip's height for the strip tests, a normal fit to whole
// photographs for RS, SPA and HCF-COM) and checked on 12 held out (README, "How visible is it?").
// The chi-square run cannot be held there: some 6 % of clean pictures read a run over the whole
// picture, so only such a run is flagged.
inline constexpr double kRsThreshold = 0.11;
inline constexpr double kSpaThreshold = 0.13;
inline constexpr double kChiSquareRunThreshold = 1.00;
inline constexpr double kStripRsThreshold = 0.25;
inline constexpr double kHcfThreshold = 0.71;
inline constexpr double kStripHcfThreshold = 0.82;
// h(1)/h(0) or h(254)/h(255) in the strip, where it ends in a clipped spike: most clean strips
// read up to 0.1, replacement about 1, ±1 writing 1.4 to 2.4 at 10 % of capacity, but bands of
// clean photographs beside a small spike read up to 17 (docs/quiet-writing.md).
inline constexpr double kClippedStepsThreshold = 1.85;
// Calibrated by bench/jpeg-attacks.py on clean JPEGs of 23 never-JPEG photographs at qualities 75
// and 95 and checked on the 12 held out (README, "JPEG photographs: the jpeg layout"). No clean
// file read a chi-square run at all, so any run is flagged. The calibrated histogram's readings
// have a long tail at quality 95: the threshold is the largest of the 46 tuning files'; held out,
// it flagged 1 clean file in 24.
inline constexpr double kCoefficientChiSquareThreshold = 0.01;
inline constexpr double kCalibratedHistogramThreshold = 0.34;

// The strip RS reads when no payload is named: the rows a record of 1 KB would occupy.
inline constexpr std::uint32_t kReferencePayloadBytes = 1024;
// RS over fewer pixels than this reads mostly noise; shorter strips are widened to it.
inline constexpr std::uint64_t kMinimumStripPixels = 8192;

inline constexpr std::uint64_t kDefaultSeed = 1;

// Estimated share of lowest bits replaced by random ones (about 0 untouched, about 1 all
// replaced), per channel and with the three channels counted as one. Empty where the picture
// gives the test nothing to count (too small, or flat).
struct ShareReading {
  std::array<std::optional<double>, 3> channels;  // red, green, blue
  std::optional<double> pooled;
};

struct Readings {
  ShareReading rs;          // RS analysis over the whole picture
  ShareReading spa;         // sample pair analysis over the whole picture
  double chiSquareRun = 0;  // share of the picture, from the start of the embedding order,
                            // over which the chi-square probability stays >= 0.95
  ShareReading stripRs;     // RS analysis over rows 0 .. stripRows-1 only
  std::uint32_t stripRows = 0;
  std::optional<double> hcf;           // calibrated adjacency HCF-COM over the whole picture
  std::optional<double> stripHcf;      // the strip's calibrated HCF-COM over that of the band of as
                                       // many rows above it (fewer where the picture ends)
  double stripClipped = 0;             // share of the strip's values at 0 or 255
  std::optional<double> clippedSteps;  // the strip's h(1)/h(0) or h(254)/h(255), the larger
  // A JPEG file's coefficients (Domain::Coefficients only).
  double coefficientChiSquareRun = 0;      // share of the blocks, from the first
  std::optional<double> calibratedChange;  // share of low-frequency AC magnitudes shrunk
};

// Over several hides of random bits, the readings that scatter most from one hide to the next:
// for each, the range that one more hide falls in 99 times in 100.
struct ReadingRange {
  double low = 0;
  double high = 0;
};
struct SeedSpread {
  std::uint32_t seeds = 0;
  ReadingRange chiSquareRun;
  std::optional<ReadingRange> stripRs;
  std::optional<ReadingRange> stripHcf;
  // A JPEG file's.
  ReadingRange coefficientChiSquareRun;
  std::optional<ReadingRange> calibratedChange;
};
inline constexpr std::uint32_t kSpreadSeeds = 5;
// Each seed of a jpeg-layout prediction is a whole hide with its costs: fewer of them.
inline constexpr std::uint32_t kJpegSpreadSeeds = 3;

// What is fixed about each test: its name in JSON, where it flags, and which way.
struct DetectorFacts {
  Detector detector;
  std::string_view key;
  double threshold;
  bool flagsLowReadings;  // at or below the threshold rather than at or above
};
inline constexpr std::array<DetectorFacts, 9> kDetectorFacts = {{
    {Detector::Rs, "rs", kRsThreshold, false},
    {Detector::Spa, "spa", kSpaThreshold, false},
    {Detector::ChiSquare, "chi_square_run", kChiSquareRunThreshold, false},
    {Detector::StripRs, "strip_rs", kStripRsThreshold, false},
    {Detector::Hcf, "hcf", kHcfThreshold, true},
    {Detector::StripHcf, "strip_hcf", kStripHcfThreshold, true},
    {Detector::ClippedSteps, "clipped_steps", kClippedStepsThreshold, false},
    {Detector::CoefficientChiSquare, "coefficient_chi_square_run", kCoefficientChiSquareThreshold,
     false},
    {Detector::CalibratedHistogram, "calibrated_histogram", kCalibratedHistogramThreshold, false},
}};
const DetectorFacts& factsOf(Detector detector);

double thresholdOf(Detector detector);
// True for the tests that flag a reading at or below their threshold.
bool flagsLowReadings(Detector detector);
// The reading a test's verdict rests on: the pooled estimate, or the chi-square run.
std::optional<double> readingOf(Detector detector, const Readings& readings);
bool flags(Detector detector, const Readings& readings);

struct Report {
  Domain domain = Domain::Pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t capacityBytes = 0;       // what the picture takes as a carrier; 0 when too narrow
  std::uint32_t stripPayloadBytes = 0;  // the payload whose rows the strip covers
  JpegTraceReading jpeg;  // whether the pixels came out of a JPEG decompression (pixels only)
  Readings readings;
};

// What a picture shows now. The strip covers the rows a record with `stripPayloadBytes` of
// payload would occupy.
Report analysePicture(const image::Image& picture,
                      std::uint32_t stripPayloadBytes = kReferencePayloadBytes);

// The adjacency tests count pairs over many rows at every step of the search for the largest
// unflagged payload; their search stops at a 256th of the capacity, which the random bits'
// noise blurs anyway.
inline constexpr std::uint32_t kAdjacencySearchSteps = 256;
std::uint32_t adjacencySearchStep(const image::Image& carrier);

enum class PredictionRefusal { None, CarrierTooNarrow, PayloadTooLarge };
// Whether a carrier takes a payload, by the hide run's own rules.
PredictionRefusal checkPrediction(const image::Image& carrier, std::uint64_t payloadBytes);

// Where a predicted hide puts the bits: the classic record, the adaptive layout, or the jpeg
// layout in a JPEG file's coefficients.
enum class PredictedLayout { Classic, Adaptive, Jpeg };

struct Prediction {
  Report now;  // the carrier as it is, the strip over the payload's rows
  std::uint32_t payloadBytes = 0;
  carrier::Writing writing = carrier::Writing::Replacement;
  PredictedLayout layout = PredictedLayout::Classic;
  Readings after;     // from the first seed
  SeedSpread spread;  // seeds seed .. seed + kSpreadSeeds - 1
  // Per test (in kDetectors order): the largest payload the test would not flag, found by
  // bisection over the payload, for the adjacency tests over multiples of adjacencySearchStep;
  // empty when it flags even an empty message. Not searched for the adaptive layout.
  std::array<std::optional<std::uint32_t>, kDetectors.size()> largestUnflaggedPayload;
};

// The readings after hiding `payloadBytes` in the given writing, simulated with random bits in
// the record's places (the enciphered record looks random; no key is needed) and seeded coin
// flips for ±1 writing. checkPrediction must have said None.
Prediction predictAfterHiding(const image::Image& carrier, std::uint32_t payloadBytes,
                              std::uint64_t seed = kDefaultSeed,
                              carrier::Writing writing = carrier::Writing::Replacement);

// The ranges over the readings of several hides (at least two).
SeedSpread spreadOf(const std::vector<Readings>& hides);

// The spread of the first seed's readings and those of seeds seed + 1 .. seed + kSpreadSeeds - 1.
SeedSpread spreadOver(const Readings& first, const image::Image& carrier,
                      std::uint32_t payloadBytes, std::uint64_t seed, carrier::Writing writing);

// Only the readings after hiding, from hiding random bits once: cheaper when neither the search
// for the largest unflagged payload nor the spread over seeds is wanted. The same seed and
// writing give the same readings as predictAfterHiding's `after`.
Readings simulateHiding(const image::Image& carrier, std::uint32_t payloadBytes,
                        std::uint64_t seed = kDefaultSeed,
                        carrier::Writing writing = carrier::Writing::Replacement);

}  // namespace velmoor::analysis
