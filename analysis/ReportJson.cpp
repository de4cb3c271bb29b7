// SPDX-License-Identifier: GPL-3.0-or-later
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/Decimal.h"
#include "analysis/ReportRendering.h"

namespace velmoor::analysis {

namespace {

// Applies to what passes through number(): readings, ranges, shares and thresholds. Counts are
// written whole.
constexpr int kDecimals = 4;

// Fields in insertion order; nested objects are written on one line, the outermost one field
// a line.
class JsonObject {
 public:
  // The value goes in as finished JSON text, so a string value must bring its own quotes, while
  // joined() quotes the key. A key added twice is written twice.
  JsonObject& add(std::string key, std::string value) {
    fields_.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  // The nested object is turned into text at once, so it must be complete before it is added;
  // later fields would not show up.
  JsonObject& add(std::string key, const JsonObject& value) {
    return add(std::move(key), value.inline_());
  }

  // For example {"low": 0.1000, "high": null}.
  std::string inline_() const { return joined(", ", "{", "}"); }
  std::string multiline() const { return joined(",\n  ", "{\n  ", "\n}\n"); }

 private:
  // The separator is written before each field but the first, so no comma trails, which JSON
  // forbids. Without fields only the brackets remain.
  std::string joined(const std::string& separator, const std::string& open,
                     const std::string& close) const {
    std::string text = open;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) text += separator;
      text += "\"" + fields_[i].first + "\": " + fields_[i].second;
    }
    return text + close;
  }

  std::vector<std::pair<std::string, std::string>> fields_;
};

// The same key names a detector in flagged, thresholds and largest_unflagged_payload, so a script
// can match them up.
std::string keyOf(Detector detector) { return std::string(factsOf(detector).key); }

// A missing reading becomes a bare null, never a zero that could pass for a real result.
std::string number(const std::optional<double>& value) { return decimal(value, kDecimals, "null"); }
std::string boolean(bool value) { return value ? "true" : "false"; }

// Writes into an object the caller may have begun, so that stripObject can put its rows and
// payload size before the shares.
void addShares(JsonObject& object, const ShareReading& reading) {
  object.add("red", number(reading.channels[0]))
      .add("green", number(reading.channels[1]))
      .add("blue", number(reading.channels[2]))
      .add("pooled", number(reading.pooled));
}

JsonObject shareObject(const ShareReading& reading) {
  JsonObject object;
  addShares(object, reading);
  return object;
}

// The payload size is not part of the readings: the report passes its stripPayloadBytes, a
// prediction the size of its own payload.
JsonObject stripObject(const Readings& readings, std::uint32_t payloadBytes) {
  JsonObject object;
  object.add("rows", std::to_string(readings.stripRows))
      .add("payload_bytes", std::to_string(payloadBytes));
  addShares(object, readings.stripRs);
  return object;
}

// Runs over the domain's detectors only, the same set that thresholds covers in reportObject.
JsonObject flaggedObject(const Readings& readings, Domain domain) {
  JsonObject object;
  for (Detector detector : detectorsOf(domain))
    object.add(keyOf(detector), boolean(flags(detector, readings)));
  return object;
}

void addCoefficientReadings(JsonObject& object, const Readings& readings) {
  object.add(keyOf(Detector::CoefficientChiSquare), number(readings.coefficientChiSquareRun))
      .add(keyOf(Detector::CalibratedHistogram), number(readings.calibratedChange))
      .add("flagged", flaggedObject(readings, Domain::Coefficients));
}

// Writes both the readings of the present picture and those under "predicted", so the two carry
// the same keys and can be compared field by field.
void addReadings(JsonObject& object, const Readings& readings, std::uint32_t stripPayloadBytes,
                 Domain domain) {
  // For coefficients the pixel keys are left out altogether, not written as null.
  if (domain == Domain::Coefficients) return addCoefficientReadings(object, readings);
  object.add("rs", shareObject(readings.rs))
      .add("spa", shareObject(readings.spa))
      .add("chi_square_run", number(readings.chiSquareRun))
      .add("strip_rs", stripObject(readings, stripPayloadBytes))
      .add("hcf", number(readings.hcf))
      .add("strip_hcf", number(readings.stripHcf))
      .add("strip_clipped", number(readings.stripClipped))
      .add("clipped_steps", number(readings.clippedSteps))
      .add("flagged", flaggedObject(readings, Domain::Pixels));
}

// Both keys are written even without a range, with null for each, so the object keeps its shape.
JsonObject rangeObject(const std::optional<ReadingRange>& range) {
  JsonObject object;
  object.add("low", number(range ? std::optional(range->low) : std::nullopt))
      .add("high", number(range ? std::optional(range->high) : std::nullopt));
  return object;
}

JsonObject spreadObject(const SeedSpread& spread, Domain domain) {
  JsonObject object;
  object.add("seeds", std::to_string(spread.seeds));
  if (domain == Domain::Coefficients) {
    object.add(keyOf(Detector::CoefficientChiSquare), rangeObject(spread.coefficientChiSquareRun))
        .add(keyOf(Detector::CalibratedHistogram), rangeObject(spread.calibratedChange));
    return object;
  }
  object.add("chi_square_run", rangeObject(spread.chiSquareRun))
      .add("strip_rs", rangeObject(spread.stripRs))
      .add("strip_hcf", rangeObject(spread.stripHcf));
  return object;
}

// CannotTell leaves the switch for the last return, which also catches a value outside the enum.
// With no default label, a compiler's switch warning can point at a new origin that has no name
// here.
std::string_view originName(JpegOrigin origin) {
  switch (origin) {
    case JpegOrigin::Decompressed:
      return "decompressed";
    case JpegOrigin::NoTrace:
      return "no_trace";
    case JpegOrigin::CannotTell:
      break;
  }
  return "cannot_tell";
}

// The share is a fraction, not a percentage: 3 unreachable pixels of 200 give 0.0150. A picture
// without pixels gives 0.
JsonObject jpegTraceObject(const JpegTraceReading& jpeg) {
  JsonObject object;
  object.add("origin", "\"" + std::string(originName(jpeg.origin)) + "\"")
      .add("unreachable_pixels", std::to_string(jpeg.unreachable))
      .add("unreachable_share", number(jpeg.unreachableShare()))
      .add("coloured_pixels", std::to_string(jpeg.colouredPixels));
  return object;
}

// The names come without quotes; the caller adds them to make a JSON string.
std::string_view layoutName(PredictedLayout layout) {
  switch (layout) {
    case PredictedLayout::Adaptive:
      return "adaptive";
    case PredictedLayout::Jpeg:
      return "jpeg";
    case PredictedLayout::Classic:
      break;
  }
  return "classic";
}

// Both renderJson overloads start from this object, so a prediction's JSON holds the whole report
// on the present picture before its own fields.
JsonObject reportObject(const Report& report) {
  JsonObject object;
  const bool pixels = report.domain == Domain::Pixels;
  object.add("ok", "true")
      .add("domain", pixels ? "\"pixels\"" : "\"dct\"")
      .add("width", std::to_string(report.width))
      .add("height", std::to_string(report.height))
      .add("capacity_bytes", std::to_string(report.capacityBytes))
      // A JPEG file read as such was not decompressed: the trace is a pixel picture's.
      .add("jpeg_trace", pixels ? jpegTraceObject(report.jpeg).inline_() : "null");
  addReadings(object, report.readings, report.stripPayloadBytes, report.domain);
  JsonObject thresholds;
  for (Detector detector : detectorsOf(report.domain))
    thresholds.add(keyOf(detector), number(thresholdOf(detector)));
  object.add("thresholds", thresholds);
  return object;
}

}  // namespace

std::string renderJson(const Report& report) { return reportObject(report).multiline(); }

std::string renderJson(const Prediction& prediction) {
  JsonObject object = reportObject(prediction.now);
  const Domain domain = prediction.now.domain;
  object.add("payload_bytes", std::to_string(prediction.payloadBytes))
      .add("writing",
           prediction.writing == carrier::Writing::Matching ? "\"matching\"" : "\"replacement\"")
      .add("layout", "\"" + std::string(layoutName(prediction.layout)) + "\"");
  JsonObject predicted;
  // The payload size given here is that of the predicted hide, so strip_rs under "predicted" can
  // name another payload than the one at the top level.
  addReadings(predicted, prediction.after, prediction.payloadBytes, domain);
  object.add("predicted", predicted).add("spread", spreadObject(prediction.spread, domain));
  // Not searched for the keyed layouts, where every step would be a whole hide.
  if (prediction.layout != PredictedLayout::Classic) {
    // The key is kept with null, so scripts find it for every layout.
    object.add("largest_unflagged_payload", "null");
  } else {
    JsonObject largest;
    // The index ties the two arrays together: entry t of the payloads belongs to kDetectors[t], so
    // both must keep the same order.
    for (std::size_t t = 0; t < kDetectors.size(); ++t) {
      const auto& payload = prediction.largestUnflaggedPayload[t];
      // A payload of 0 is a result and prints as 0; null means that no size was found that the
      // test leaves unflagged.
      largest.add(keyOf(kDetectors[t]), payload ? std::to_string(*payload) : "null");
    }
    object.add("largest_unflagged_payload", largest);
  }
  return object.multiline();
}

}  // namespace velmoor::analysis
