// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/Visibility.h"

#include <algorithm>

#include "analysis/Detectability.h"
#include "analysis/ReportRendering.h"
#include "runs/Messages.h"

namespace velmoor::runs {

VisibilityReading readVisibility(const image::Image& written, bool originalFromJpeg) {
  const analysis::Report report = analysis::analysePicture(written);
  VisibilityReading reading{{}, false, analysis::renderText(report)};
  const auto flagging = static_cast<std::size_t>(std::ranges::count_if(
      analysis::kDetectors,
      [&](analysis::Detector detector) { return analysis::flags(detector, report.readings); }));
  // A picture still reading as decompressed, or one whose original was a JPEG although an
  // adaptive hide spread unreachable colours all over it.
  if (originalFromJpeg || report.jpeg.origin == analysis::JpegOrigin::Decompressed) {
    reading.verdict = std::string(text::kVisibleFromJpeg);
    reading.detectable = true;
  } else if (flagging == 0) {
    reading.verdict = std::string(text::kNoClassicTestFlags);
  } else {
    reading.verdict =
        std::to_string(flagging) + " of " + std::to_string(analysis::kDetectors.size()) +
        std::string(flagging == 1 ? text::kClassicTestFlags : text::kClassicTestsFlag);
    reading.detectable = true;
  }
  return reading;
}

}  // namespace velmoor::runs
