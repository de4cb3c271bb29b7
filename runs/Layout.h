// SPDX-License-Identifier: GPL-3.0-or-later
// The ways a picture stores a hidden file: the classic record, which every implementation reads;
// the adaptive layout, keyed and coded, which always stores an envelope; and the same layout over
// a JPEG photograph's own coefficients, which is written as a JPEG again.
#pragma once

#include <string_view>

#include "adaptive/jpeg/CoefficientCover.h"

namespace velmoor::runs {

enum class Layout { Classic, Adaptive, Jpeg };

inline std::string_view layoutName(Layout layout) {
  switch (layout) {
    case Layout::Adaptive:
      return "adaptive";
    case Layout::Jpeg:
      return "jpeg";
    case Layout::Classic:
      break;
  }
  return "classic";
}

// What prices the jpeg layout's changes.
using JpegCosts = adaptive::jpeg::CoefficientCostFunction;

inline std::string_view jpegCostsName(JpegCosts costs) {
  return costs == JpegCosts::Uerd ? "uerd" : "j-uniward";
}

// Whether the layout stores an envelope keyed by the key picture (and a passphrase).
inline bool isKeyedLayout(Layout layout) { return layout != Layout::Classic; }

}  // namespace velmoor::runs
