// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cmath>

namespace velmoor::cli {

// Redraws one terminal line in place and remembers its text, which tells show() what to skip or
// cover and clear() how much to blank. The figure is rounded down, so 0.999 shows 99%.
void ProgressLine::show(std::string_view step, double fraction) {
  if (!enabled_) return;
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
  std::string line = std::to_string(percent);
  // Pads the figure to three columns, so the step's name stays put: "7" gets two blanks, "100"
  // none.
  line.insert(0, 3 - std::min<std::size_t>(line.size(), 3), ' ');
  line.append("% ").append(step);
  if (line == shown_) return;
  // Blanks cover what is left of a longer previous line.
  const std::size_t cover = shown_.size() > line.size() ? shown_.size() - line.size() : 0;
  out_ << '\r' << line << std::string(cover, ' ');
  out_.flush();
  shown_ = std::move(line);
}

void ProgressLine::clear() {
  if (shown_.empty()) return;
  out_ << '\r' << std::string(shown_.size(), ' ') << '\r';
  out_.flush();
  shown_.clear();
}

}  // namespace velmoor::cli
