// SPDX-License-Identifier: GPL-3.0-or-later
// The progress figure on a terminal: one line on stderr, rewritten in place ("\r") as a long step
// advances, and wiped before anything else is printed, so that it never mixes with the output.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace velmoor::cli {

class ProgressLine {
 public:
  // When `enabled` is false the line shows nothing at all (a pipe, a file, --quiet).
  ProgressLine(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Rewrites the line as " 42% encoding"; nothing happens unless the figure or the step changed.
  void show(std::string_view step, double fraction);
  // Wipes the line, if one is shown, and leaves the cursor at its start.
  void clear();

 private:
  std::ostream& out_;
  bool enabled_;
  std::string shown_;  // the text on the line now; empty when there is none
};

}  // namespace velmoor::cli
