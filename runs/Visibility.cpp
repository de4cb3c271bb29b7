// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/Visibility.h"

#include <algorithm>
#include <span>

#include "analysis/CoefficientReport.h"
#include "analysis/Detectability.h"
#include "analysis/ReportRendering.h"
#include "runs/Messages.h"

namespace velmoor::runs {

namespace {

// The verdict from the tests of the report's domain, unless the picture's past already decided.
VisibilityReading verdictOf(const analysis::Report& report, bool fromJpeg) {
  VisibilityReading reading{{}, false, analysis::renderText(report)};
  const std::span<const analysis::Detector> detectors = analysis::detectorsOf(report.domain);
  const auto flagging = static_cast<std::size_t>(std::ranges::count_if(
      detectors,
      [&](analysis::Detector detector) { return analysis::flags(detector, report.readings); }));
  if (fromJpeg) {
    reading.verdict = std::string(text::kVisibleFromJpeg);
    reading.detectable = true;
  } else if (flagging == 0) {
    reading.verdict = std::string(text::kNoClassicTestFlags);
  } else {
    reading.verdict =
        std::to_string(flagging) + " of " + std::to_string(detectors.size()) +
        std::string(flagging == 1 ? text::kClassicTestFlags : text::kClassicTestsFlag);
    reading.detectable = true;
  }
  return reading;
}

}  // namespace

VisibilityReading readVisibility(const image::Image& written, bool originalFromJpeg) {
  const analysis::Report report = analysis::analysePicture(written);
  // A picture still reading as decompressed, or one whose original was a JPEG although an
  // adaptive hide spread unreachable colours all over it.
  return verdictOf(report,
                   originalFromJpeg || report.jpeg.origin == analysis::JpegOrigin::Decompressed);
}

VisibilityReading readVisibility(const image::JpegCoefficients& written) {
  return verdictOf(analysis::analyseCoefficients(written), false);
}

}  // namespace velmoor::runs
