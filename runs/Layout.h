// SPDX-License-Identifier: GPL-3.0-or-later
// The two ways a picture stores a hidden file: the classic record, which every implementation
// reads, and the adaptive layout, keyed and coded, which always stores an envelope.
#pragma once

#include <string_view>

namespace velmoor::runs {

enum class Layout { Classic, Adaptive };

inline std::string_view layoutName(Layout layout) {
  return layout == Layout::Adaptive ? "adaptive" : "classic";
}

}  // namespace velmoor::runs
