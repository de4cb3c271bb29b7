// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing in the windows' 500 x 500 logical space, which spans the whole client area in both
// directions; pictures are stretched into fixed logical rectangles.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

class QWidget;

namespace velmoor::ui {

inline constexpr int kLogicalExtent = 500;

class LogicalCanvas {
 public:
  explicit LogicalCanvas(QWidget* widget);
  // Draws `picture` stretched into `logical`; a null picture draws nothing.
  void drawStretched(const QRect& logical, const QImage& picture);
  // A frame just inside `logical`, a few pixels wide whatever the window's size.
  void outline(const QRect& logical, const QColor& colour);

 private:
  QPainter painter_;
};

// Where a point of a client area of `size` pixels lies in the logical space.
QPoint toLogical(const QPoint& pixel, const QSize& size);

}  // namespace velmoor::ui
