// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LogicalCanvas.h"

#include <QWidget>

namespace velmoor::ui {

// Lets callers draw in fixed logical coordinates, which QPainter's window and viewport scale to
// the widget's size, while toLogical converts pixel positions the other way. The painter stays
// active on the widget for as long as the canvas lives.
LogicalCanvas::LogicalCanvas(QWidget* widget) : painter_(widget) {
  painter_.setWindow(0, 0, kLogicalExtent, kLogicalExtent);
  painter_.setViewport(widget->rect());
  painter_.setRenderHint(QPainter::SmoothPixmapTransform);
}

void LogicalCanvas::drawStretched(const QRect& logical, const QImage& picture) {
  if (picture.isNull()) return;
  painter_.drawImage(logical, picture);
}

void LogicalCanvas::outline(const QRect& logical, const QColor& colour) {
  QPen pen(colour, 3);
  pen.setCosmetic(true);
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  painter_.drawRect(logical.adjusted(1, 1, -1, -1));
}

QPoint toLogical(const QPoint& pixel, const QSize& size) {
  // An empty size would mean dividing by zero below.
  if (size.isEmpty()) return {};
  // Pixel 300 of a width of 600 gives 300 * 500 / 600 = 250.
  return {pixel.x() * kLogicalExtent / size.width(), pixel.y() * kLogicalExtent / size.height()};
}

}  // namespace velmoor::ui
