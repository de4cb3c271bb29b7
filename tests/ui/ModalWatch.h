// SPDX-License-Identifier: GPL-3.0-or-later
// Acts on the modal window a step opens, from inside its event loop, and closes whatever is
// still open after a while so that a window that should not have opened fails the test instead
// of hanging it.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace velmoor::testing {

class ModalWatch {
 public:
  // `act` gets the active modal window (or null) once the step's event loop runs, or `delayMs`
  // later for steps that open it after a while (a button clicked by its Alt letter shows itself
  // pressed first).
  explicit ModalWatch(std::function<void(QWidget*)> act, int delayMs = 0) {
    QTimer::singleShot(delayMs, [act = std::move(act)] { act(QApplication::activeModalWidget()); });
    QTimer::singleShot(5000, &guard_, [this] {
      stuck_ = true;
      while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
  }
  bool stuck() const { return stuck_; }

 private:
  QObject guard_;  // stops the safety timer with the watch
  bool stuck_ = false;
};

}  // namespace velmoor::testing
