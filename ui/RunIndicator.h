// SPDX-License-Identifier: GPL-3.0-or-later
// What a work dialog shows while a run works: the busy cursor at once, and for a step that takes
// longer than half a second a bar naming the step: how far it is, or, while the step has not
// said, a moving busy bar. Both give way while the run asks the user something, and go when the
// run ends.
#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <optional>

#include "runs/Interaction.h"

namespace velmoor::ui {

class RunIndicator final : public QProgressBar {
  Q_OBJECT

 public:
  explicit RunIndicator(QWidget* parent);
  ~RunIndicator() override;

  void runStarts();
  void report(runs::LongStep step, double fraction);
  // The run shows a file dialog or a message box.
  void userIsAsked();
  void userAnswered();
  void runEnds();

 private:
  void showBar();
  void busyCursor(bool on);

  QTimer delay_;  // a step that lasts this long gets the bar
  std::optional<runs::LongStep> step_;
  double fraction_ = 0;
  bool cursorSet_ = false;
};

}  // namespace velmoor::ui
