// SPDX-License-Identifier: GPL-3.0-or-later
// A window built from a template in dialog units, at any size: it opens at the template's size
// (or the size the user left it at) within the screen's free area, and every control keeps its
// place and size in proportion to the window, its font shrinking with a smaller window, so that
// on a small screen or with large fonts every control stays on screen and readable.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

#include "ui/DialogLayout.h"

class QWidget;

namespace velmoor::ui {

class ScaledTemplate {
 public:
  // `window` is laid out from a template of `width` x `height` dialog units of `units`.
  ScaledTemplate(QWidget* window, const DialogUnits& units, int width, int height);

  // Places `widget` at a rectangle in dialog units, now and whenever the window is resized.
  void place(QWidget* widget, QRect du);
  // Lays the controls out for the window's present size; for its resize event.
  void layOut();
  // Gives the window its opening size: `remembered` when valid, else the template's size, each
  // within the free area of the screen the window is on.
  void open(QSize remembered);
  // The template's own size in pixels, as a normal screen shows it.
  QSize templateSize() const { return size_; }

 private:
  struct Placed {
    QPointer<QWidget> widget;
    QRect du;
    QFont font;  // as set before scaling
  };

  QWidget* window_;
  DialogUnits units_;
  QSize size_;
  std::vector<Placed> placed_;
};

}  // namespace velmoor::ui
