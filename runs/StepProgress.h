// SPDX-License-Identifier: GPL-3.0-or-later
// One long step's progress as the front end hears it: 0 when the step starts, rising, 1 when it
// is done. Reports closer together than a thousandth are dropped, so a step cut into millions of
// pieces costs the front end a thousand calls at most.
#pragma once

#include <algorithm>

#include "image/Progress.h"
#include "runs/Interaction.h"

namespace velmoor::runs {

class StepProgress {
 public:
  StepProgress(ProgressListener& ui, LongStep step) : ui_(ui), step_(step) {
    ui_.progress(step_, 0);
  }
  StepProgress(const StepProgress&) = delete;
  StepProgress& operator=(const StepProgress&) = delete;

  void report(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (reported_ >= 1 || (fraction < 1 && fraction < reported_ + kFinestStep)) return;
    reported_ = fraction;
    ui_.progress(step_, fraction);
  }
  // `done` of `total` parts; a step without parts is done.
  void report(std::size_t done, std::size_t total) {
    report(total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total));
  }
  void finish() { report(1.0); }

  // For the picture layer, which reports fractions.
  image::ProgressCallback callback() {
    return [this](double fraction) { report(fraction); };
  }

 private:
  static constexpr double kFinestStep = 0.001;

  ProgressListener& ui_;
  LongStep step_;
  double reported_ = 0;
};

}  // namespace velmoor::runs
