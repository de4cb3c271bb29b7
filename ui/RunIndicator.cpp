// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RunIndicator.h"

#include <QApplication>

#include "ui/QtText.h"

namespace velmoor::ui {

namespace {

// Drives a progress bar and the busy cursor from the calls made during a run: runStarts, then
// reports, with userIsAsked and userAnswered around a question, and runEnds last. A report does
// not show a hidden bar itself but starts a single-shot timer, and the bar appears when that
// fires. step_ and fraction_ hold the latest report for showBar to draw.
constexpr int kBarDelayMs = 500;
constexpr int kBarSteps = 1000;

}  // namespace

RunIndicator::RunIndicator(QWidget* parent) : QProgressBar(parent) {
  setObjectName(QStringLiteral("runProgress"));
  setTextVisible(true);
  hide();
  delay_.setSingleShot(true);
  delay_.setInterval(kBarDelayMs);
  connect(&delay_, &QTimer::timeout, this, &RunIndicator::showBar);
}

// The override cursor belongs to the whole application and would outlive this widget.
RunIndicator::~RunIndicator() { busyCursor(false); }

void RunIndicator::runStarts() { busyCursor(true); }

void RunIndicator::report(runs::LongStep step, double fraction) {
  // A fraction that falls, say from 0.8 to 0.1, counts as a new start and restarts the delay; a
  // rising one leaves the timer running.
  const bool starts = step_ != step || fraction < fraction_;
  step_ = step;
  fraction_ = fraction;
  if (fraction >= 1) {
    delay_.stop();
  } else if (starts && !isVisible()) {
    delay_.start();
  }
  if (isVisible()) showBar();
}

void RunIndicator::showBar() {
  if (!step_) return;
  const std::string_view name = runs::longStepName(*step_);
  const QString step = fromView(name);
  // A step whose library reports only its start and its end gets a moving bar without a
  // figure: an empty bar would look stuck.
  if (fraction_ > 0) {
    // QProgressBar replaces %p with the percentage: a fraction of 0.25 becomes the value 250 of
    // 1000 and reads 25%.
    setFormat(step + QStringLiteral("  %p%"));
    setRange(0, kBarSteps);
    setValue(static_cast<int>(fraction_ * kBarSteps));
  } else {
    setFormat(step);
    setRange(0, 0);
  }
  show();
}

void RunIndicator::userIsAsked() {
  delay_.stop();
  hide();
  busyCursor(false);
}

void RunIndicator::userAnswered() { busyCursor(true); }

void RunIndicator::runEnds() {
  delay_.stop();
  hide();
  step_.reset();
  fraction_ = 0;
  busyCursor(false);
}

void RunIndicator::busyCursor(bool on) {
  // Qt stacks override cursors, so a repeated call must not push a second one that no restore
  // would take off.
  if (on == cursorSet_) return;
  cursorSet_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace velmoor::ui
