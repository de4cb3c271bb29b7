// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <string_view>
#include <vector>

#include "adaptive/AdaptiveLayout.h"
#include "analysis/Decimal.h"
#include "analysis/ReportRendering.h"

namespace velmoor::analysis {

namespace {

// One decimal fewer than the JSON, for readings, thresholds and ranges alike. The verdicts come
// from flags() on the full values, so a reading can look equal to its threshold here and still
// fall on one side of it.
constexpr int kDecimals = 3;
// Has to hold the longest test name. "Adjacency HCF-COM, bottom N / above" takes 34 characters and
// the digits of N, so it fits with three digits; with four it fills the column, and leftAligned
// then moves the rest of the line by one.
constexpr std::size_t kNameColumn = 38;

// The strip tests name the row count of the readings passed in, so the same test can be called
// differently for the readings before and after a hide. A table of both has to settle on one of
// them.
std::string detectorName(Detector detector, const Readings& readings) {
  switch (detector) {
    case Detector::Rs:
      return "RS analysis, whole picture";
    case Detector::Spa:
      return "Sample pair analysis, whole picture";
    case Detector::ChiSquare:
      return "Chi-square run along the layout";
    case Detector::StripRs:
      return "RS over the bottom " + std::to_string(readings.stripRows) + " rows";
    case Detector::Hcf:
      return "Adjacency HCF-COM, whole picture";
    case Detector::StripHcf:
      return "Adjacency HCF-COM, bottom " + std::to_string(readings.stripRows) + " / above";
    case Detector::ClippedSteps:
      return "Steps off 0 and 255, bottom " + std::to_string(readings.stripRows) + " rows";
    case Detector::CoefficientChiSquare:
      return "Chi-square run over AC value pairs";
    case Detector::CalibratedHistogram:
      return "Calibrated histogram, share shrunk";
  }
  return {};
}

// Text wider than the column is never cut; it pushes the rest of the line to the right.
std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Text that fills the column or overruns it still gets one blank, so it cannot run into the next
// column.
std::string leftAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// One table row, without the blanks that padding leaves at its end.
std::string row(std::string text) {
  // For text that is empty or all blanks the search gives npos, and npos + 1 wraps to 0, so the
  // whole text is erased and only the line break remains.
  text.erase(text.find_last_not_of(' ') + 1);
  return text + "\n";
}

// "0.100", or "<=0.950" for a test that flags low readings.
std::string thresholdText(Detector detector) {
  // The sign shows which side is flagged; without it a reader would take a low reading for a
  // harmless one.
  return (flagsLowReadings(detector) ? "<=" : "") + decimal(thresholdOf(detector), kDecimals);
}

// Takes a fraction: 0.042 becomes "4.2 %".
std::string percent(double share) { return decimal(100 * share, 1) + " %"; }

std::string clippedText(const Readings& readings) {
  return "Values at 0 or 255 in the bottom " + std::to_string(readings.stripRows) +
         " rows: " + percent(readings.stripClipped) +
         ". There a value can only step one way, and\n"
         "no writing can hide that it changed.\n";
}

// Gives for example "0.012 to 0.034".
std::string rangeText(const ReadingRange& range) {
  return decimal(range.low, kDecimals) + " to " + decimal(range.high, kDecimals);
}

// The ranges tell how far the prediction depends on the random bits it drew. The chi-square run
// has a range in both domains; the other tests may have none, and their lines are then left out.
std::string spreadText(const Prediction& prediction) {
  const SeedSpread& spread = prediction.spread;
  std::string text = "From " + std::to_string(spread.seeds) +
                     " hides of different random bits, a real hide of this size reads, 99 times "
                     "in 100:\n";
  // The coefficient tests have ranges of their own, and the strip tests below do not apply to
  // them.
  if (prediction.now.domain == Domain::Coefficients) {
    text += "  chi-square run " + rangeText(spread.coefficientChiSquareRun) + "\n";
    if (spread.calibratedChange)
      text += "  calibrated histogram " + rangeText(*spread.calibratedChange) + "\n";
    return text;
  }
  text += "  chi-square run " + rangeText(spread.chiSquareRun) + "\n";
  if (spread.stripRs) text += "  RS over the bottom rows " + rangeText(*spread.stripRs) + "\n";
  if (spread.stripHcf)
    text += "  adjacency HCF-COM, bottom rows / above " + rangeText(*spread.stripHcf) + "\n";
  return text;
}

std::string writingText(carrier::Writing writing) {
  return writing == carrier::Writing::Matching ? "with +1/-1 steps" : "by replacing lowest bits";
}

// A missing reading prints as "n/a", where the JSON has null.
std::string readingText(Detector detector, const Readings& readings) {
  return decimal(readingOf(detector, readings), kDecimals, "n/a");
}

// The reading is looked at before the flag, so a test with nothing to count is never reported as
// "not flagged".
std::string verdictText(Detector detector, const Readings& readings) {
  if (!readingOf(detector, readings)) return "cannot tell (nothing to count)";
  return flags(detector, readings) ? "flagged" : "not flagged";
}

std::string channelsText(const ShareReading& reading) {
  return "(red " + decimal(reading.channels[0], kDecimals, "n/a") + ", green " +
         decimal(reading.channels[1], kDecimals, "n/a") + ", blue " +
         decimal(reading.channels[2], kDecimals, "n/a") + ")";
}

// RS and sample pair analysis are the tests with a reading for each channel; the others give an
// empty text. They are listed by name so that a compiler's switch warning can catch a new detector
// that nobody has placed.
std::string channelsOf(Detector detector, const Readings& readings) {
  switch (detector) {
    case Detector::Rs:
      return channelsText(readings.rs);
    case Detector::Spa:
      return channelsText(readings.spa);
    case Detector::StripRs:
      return channelsText(readings.stripRs);
    case Detector::ChiSquare:
    case Detector::Hcf:
    case Detector::StripHcf:
    case Detector::ClippedSteps:
    case Detector::CoefficientChiSquare:
    case Detector::CalibratedHistogram:
      break;
  }
  return {};
}

// One name stands alone, two give "A and B", three give "A, B and C". An empty list gives an empty
// text, though verdictLine returns before asking for that.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The total is the number of tests in the domain, including those without a reading, so it can be
// larger than the number of tests that had something to count.
std::string verdictLine(const Readings& readings, std::string_view subject, Domain domain) {
  std::vector<std::string> flagging;
  for (Detector detector : detectorsOf(domain))
    if (flags(detector, readings)) flagging.push_back(detectorName(detector, readings));
  if (flagging.empty())
    return "Verdict: none of these classic tests flags " + std::string(subject) +
           " at its threshold.\n";
  return "Verdict: " + std::to_string(flagging.size()) + " of " +
         std::to_string(detectorsOf(domain).size()) + " classic tests " +
         (flagging.size() == 1 ? "flags " : "flag ") + std::string(subject) + ":\n  " +
         joined(flagging) + ".\n";
}

// The row count comes from the readings and the payload size from the caller, and the text states
// that one follows from the other. Both must therefore belong to the same strip: the report's
// readings with its stripPayloadBytes, the predicted ones with the predicted payload.
std::string explanation(const Readings& readings, std::uint32_t stripPayloadBytes) {
  return "RS and sample pair analysis estimate the share of lowest bits replaced by random ones\n"
         "(about 0 untouched, about 1 all replaced). The chi-square run is the share of the\n"
         "picture, from the first pixel a record fills, over which the chi-square probability\n"
         "stays at 0.95 or above. The bottom " +
         std::to_string(readings.stripRows) + " rows are those a record with " +
         std::to_string(stripPayloadBytes) +
         " bytes of payload\n"
         "fills (never fewer than " +
         std::to_string(kMinimumStripPixels) + " pixels).\n";
}

// The 0.95, the three frequencies and the crop by 4 pixels are plain words in this text, so a
// change to the tests has to be carried over by hand.
std::string coefficientExplanation() {
  return "The chi-square run is the share of the file's blocks, from the first, over which the\n"
         "AC values' pairs (2k, 2k+1) look evened out as replacing their lowest bits leaves them\n"
         "(probability 0.95 or above). The calibrated histogram compares the lowest three AC\n"
         "frequencies of the luminance with those of the file decompressed, cropped by 4 pixels\n"
         "and compressed again with its own tables, and estimates the share of their nonzero\n"
         "values shrunk by one towards 0 (about 0 for a clean file).\n";
}

// Measured with bench/jpeg-attacks.py (README, "JPEG photographs: the jpeg layout").
std::string coefficientCaveats() {
  return "Keep in mind:\n"
         "- Passing these tests is no proof that nobody can tell; a flag is no proof of hidden\n"
         "  data either.\n"
         "- The jpeg layout changes few coefficients, where the picture's texture hides them;\n"
         "  these classic attacks were made for tools that change many in order. Trained\n"
         "  detectors are the ones to ask; the README gives what one of them reads.\n"
         "- Anyone holding the original file tells the two apart at once.\n";
}

// What holds for each writing, with the reach measured on eight whole photographs
// (docs/quiet-writing.md).
std::string replacementCaveat() {
  // Goes with writing by replacement; caveats() decides when it is shown.
  return "- Written by replacing lowest bits, about 1 KB or more is visible to anyone who knows\n"
         "  the layout, and the layout is public: RS over the bottom rows reads it.\n";
}

// The figures are fixed text from a measurement and do not follow the thresholds: once a threshold
// moves, they need measuring again.
std::string matchingCaveat() {
  return "- Written with +1/-1 steps, RS, sample pair analysis and the chi-square run read next\n"
         "  to nothing. The adjacency HCF-COM test is the one that reads the steps: over the\n"
         "  record's rows it flagged 3 of 8 photographs at 10 % of capacity and 3 of 8 at 50 %,\n"
         "  over the whole picture 3 of 8 at 50 %, none at 1 KB. Values moved off 0 and 255\n"
         "  show to the test at the limits.\n";
}

// Measured with bench/spam-detector.py (README, "The adaptive layout").
std::string adaptiveCaveat() {
  return "- The adaptive layout changes few values, spread over the textured parts of the whole\n"
         "  picture: the classic tests read next to nothing there. Trained detectors are the\n"
         "  ones to ask; the README gives what one of them reads.\n";
}

// An empty writing means that no hide is being described, as in the report on a picture as it is.
// With adaptive set, the writing plays no part.
std::string caveats(std::optional<carrier::Writing> writing, bool adaptive = false) {
  std::string text =
      "Keep in mind:\n"
      "- Passing these tests is no proof that nobody can tell; a flag is no proof of hidden\n"
      "  data either.\n";
  if (adaptive) {
    text += adaptiveCaveat();
  } else {
    // An empty optional differs from every value, so without a writing both conditions hold and
    // both caveats are printed. With Matching only the second holds, with Replacement only the
    // first.
    if (writing != carrier::Writing::Matching) text += replacementCaveat();
    if (writing != carrier::Writing::Replacement) text += matchingCaveat();
  }
  return text +
         "- The chi-square attack fires on many clean pictures over short stretches; it means\n"
         "  something only over a long one.\n"
         "- Learned detectors, and anyone holding the original picture, do better than these\n"
         "  classic tests.\n";
}

std::string count(std::uint64_t n) { return std::to_string(n); }

// The JPEG trace comes first: where it reads a decompression, the classic tests do not matter.
std::string jpegTraceText(const JpegTraceReading& jpeg) {
  // Two decimals, since a short hide touches a tiny share: 30 pixels of 100,000 read 0.03 %, which
  // one decimal would show as 0.0 %.
  const std::string share = "Colours no JPEG decompression gives: " + count(jpeg.unreachable) +
                            " of " + count(jpeg.pixels) + " pixels (" +
                            decimal(100 * jpeg.unreachableShare(), 2) + " %).\n";
  switch (jpeg.origin) {
    case JpegOrigin::Decompressed:
      // The origin is judged from the upper half, where a small share may be unreachable, while
      // this count covers the whole picture. A picture can thus read as decompressed with many
      // unreachable pixels in its lower rows, and the count tells which sentence fits.
      return share +
             (jpeg.unreachable == 0
                  ? std::string(
                        "Decompressed from a JPEG: any hide into its pixels is detectable,\n"
                        "whatever the tests below read.\n")
                  : "Decompressed from a JPEG, then " + count(jpeg.unreachable) +
                        " pixels changed (as a hide changes them):\n"
                        "any hide into its pixels is detectable, whatever the tests below read.\n");
    case JpegOrigin::NoTrace:
      return share + "No trace of a JPEG decompression.\n";
    case JpegOrigin::CannotTell:
      break;
  }
  // Gives the number of coloured pixels as the reason, since too few of them is what leads to this
  // outcome.
  return share + "JPEG trace: cannot tell, only " + count(jpeg.colouredPixels) +
         " pixels are not grey (every grey can come out\nof a JPEG).\n";
}

std::string sizeText(const Report& report) {
  return std::to_string(report.width) + " x " + std::to_string(report.height) + " pixels";
}

// Each layout words its own heading, because the capacity and the way the prediction was made
// differ. Each ends with an empty line, so the next block follows directly.
std::string predictionHeading(const Prediction& prediction) {
  const std::string payload = std::to_string(prediction.payloadBytes);
  const std::string size = sizeText(prediction.now);
  switch (prediction.layout) {
    case PredictedLayout::Adaptive:
      // The adaptive capacity is worked out from the number of colour values, three a pixel, and
      // not taken from the report's capacityBytes. The leading 64-bit factor keeps the whole
      // product in 64 bits: 4000 x 3000 pixels give 36,000,000 values.
      return "Hiding " + payload +
             " bytes, envelope included, in the adaptive layout of this carrier (" + size +
             ", takes up to " +
             std::to_string(adaptive::layoutCapacity(std::uint64_t{3} * prediction.now.width *
                                                     prediction.now.height)) +
             " bytes), predicted\nby hiding random bytes with the layout's own costs and "
             "code under random keys:\n\n";
    case PredictedLayout::Jpeg:
      return "Hiding " + payload +
             " bytes, envelope included, in the jpeg layout of this file's coefficients (" + size +
             ", takes up to " + std::to_string(prediction.now.capacityBytes) +
             " bytes), predicted\nby hiding random bytes with the layout's own costs and code "
             "under random keys:\n\n";
    case PredictedLayout::Classic:
      break;
  }
  return "Hiding " + payload + " bytes in this carrier (" + size + ", takes up to " +
         std::to_string(prediction.now.capacityBytes - 1) + " bytes) " +
         writingText(prediction.writing) +
         ", predicted\nby putting random bits where the record would go:\n\n";
}

// Only the classic layout gets this block, as the search behind it is made for that layout alone.
std::string largestUnflaggedText(const Prediction& prediction) {
  const Readings& after = prediction.after;
  std::string text = "\nLargest payload each test would not flag in this carrier:\n";
  // Entry t of the payloads belongs to kDetectors[t]. The loop runs over the whole list, not over
  // one domain's tests, because the index must match.
  for (std::size_t t = 0; t < kDetectors.size(); ++t) {
    const auto& largest = prediction.largestUnflaggedPayload[t];
    // The usual name would give the row count of the predicted payload. Here the payload is the
    // answer and the rows follow it, so the RS line speaks of the record's rows without a number.
    const std::string name = kDetectors[t] == Detector::StripRs
                                 ? "RS over the record's rows"
                                 : detectorName(kDetectors[t], after);
    // Without a payload even an empty message is flagged, which is not the same as a largest
    // payload of 0 bytes. "none" is padded to the 9 characters that the numbers take.
    text += "  " + leftAligned(name, kNameColumn) +
            (largest ? rightAligned(std::to_string(*largest), 9) + " bytes"
                     : std::string("     none: it flags even an empty message")) +
            "\n";
  }
  text +=
      "  (found by bisection over the payload with the same random bits, the adjacency tests'\n"
      "  to a 256th of the capacity; near a threshold, other bits move the answer a little)\n";
  return text;
}

std::string testsTable(const Report& report) {
  const Readings& readings = report.readings;
  std::string text = "  " + leftAligned("test", kNameColumn) + " reading  flags at  verdict\n";
  for (Detector detector : detectorsOf(report.domain)) {
    // The verdict is padded to 13 characters so that the channel readings line up; "not flagged"
    // takes 11, while "cannot tell (nothing to count)" overruns and pushes them right. Most tests
    // have no channels, and row() removes the blanks this padding would leave at the line's end.
    text += row("  " + leftAligned(detectorName(detector, readings), kNameColumn) +
                rightAligned(readingText(detector, readings), 7) +
                rightAligned(thresholdText(detector), 10) + "  " +
                leftAligned(verdictText(detector, readings), 13) + channelsOf(detector, readings));
  }
  return text;
}

// Leaves out the JPEG trace and the clipped values, both of which are read from pixels, and uses
// explanations and caveats of its own.
std::string renderCoefficientText(const Report& report) {
  std::string text = "Classic JPEG attacks on this file's own DCT coefficients (" +
                     sizeText(report) + "):\n\n" + testsTable(report);
  text += "\n" + verdictLine(report.readings, "this file", Domain::Coefficients) + "\n";
  return text + coefficientExplanation() + "\n" + coefficientCaveats();
}

}  // namespace

std::string renderText(const Report& report) {
  if (report.domain == Domain::Coefficients) return renderCoefficientText(report);
  const Readings& readings = report.readings;
  std::string text = "Classic tests for changed lowest bits, on this picture as it is (" +
                     sizeText(report) + "):\n\n";
  // The trace stands above the table because it can overrule it: where a decompression is found, a
  // hide is detectable even if no test flags.
  text += jpegTraceText(report.jpeg) + "\n" + testsTable(report);
  text += "\n" + clippedText(readings);
  text += "\n" + verdictLine(readings, "this picture", Domain::Pixels) + "\n";
  // No writing is known for a picture as it is, so the caveats for both are printed.
  text += explanation(readings, report.stripPayloadBytes) + "\n" + caveats(std::nullopt);
  return text;
}

// Sets the readings before and after the hide side by side; flags, verdicts and closing texts go
// by those after.
std::string renderText(const Prediction& prediction) {
  const Readings& now = prediction.now.readings;
  const Readings& after = prediction.after;
  const Domain domain = prediction.now.domain;
  const bool classic = prediction.layout == PredictedLayout::Classic;
  std::string text = predictionHeading(prediction);
  // Describes the carrier before the hide, not the predicted result.
  if (domain == Domain::Pixels) text += jpegTraceText(prediction.now.jpeg) + "\n";
  // The headings are as wide as the columns below, 7, 8 and 10 characters after the name, so the
  // widths must change together.
  text += "  " + leftAligned("test", kNameColumn) + "    now   after  flags at  verdict after\n";
  for (Detector detector : detectorsOf(domain)) {
    // The names take their row counts from the readings after the hide. The "now" column stands
    // under the same name even where its own strip has another height.
    text += "  " + leftAligned(detectorName(detector, after), kNameColumn) +
            rightAligned(readingText(detector, now), 7) +
            rightAligned(readingText(detector, after), 8) +
            rightAligned(thresholdText(detector), 10) + "  " + verdictText(detector, after) + "\n";
  }
  text += "\n" + spreadText(prediction);
  if (domain == Domain::Pixels) text += "\n" + clippedText(after);
  if (classic) text += largestUnflaggedText(prediction);
  // Kept in a named string because verdictLine takes only a view, which must stay valid for the
  // whole call.
  const std::string subject = (domain == Domain::Pixels ? "this picture" : "this file") +
                              std::string(" after hiding ") +
                              std::to_string(prediction.payloadBytes) + " bytes";
  text += "\n" + verdictLine(after, subject, domain) + "\n";
  // The texts below speak of lowest bits and picture rows, which do not fit coefficients.
  if (domain == Domain::Coefficients)
    return text + coefficientExplanation() + "\n" + coefficientCaveats();
  // The payload is the predicted one, to match the strip rows in the readings after the hide. A
  // layout other than classic selects the adaptive caveat in place of those on the writing.
  text +=
      explanation(after, prediction.payloadBytes) + "\n" + caveats(prediction.writing, !classic);
  return text;
}

// Fills in only the RS reading and leaves the rest at their defaults, so that the line is
// formatted and judged by the same functions as the tables. That works as long as only
// Detector::Rs is asked for. Unlike the other texts, it ends without a line break.
std::string renderWrittenRsLine(const ShareReading& rs) {
  Readings readings;
  readings.rs = rs;
  return "RS analysis of the picture written: " + readingText(Detector::Rs, readings) + ", " +
         verdictText(Detector::Rs, readings) + " (threshold " + decimal(kRsThreshold, kDecimals) +
         ")";
}

}  // namespace velmoor::analysis
