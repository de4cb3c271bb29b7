#include "ui/LogicalCanvas.h"

#include <QWidget>

namespace velmoor::ui {

LogicalCanvas::LogicalCanvas(QWidget* widget) : painter_(widget) {
  painter_.setWindow(0, 0, kLogicalExtent, kLogicalExtent);
  painter_.setViewport(widget->rect());
  painter_.setRenderHint(QPainter::SmoothPixmapTransform);
}

void LogicalCanvas::drawStretched(const QRect& logical, const QImage& picture) {
  if (picture.isNull()) return;
  painter_.drawImage(logical, picture);
}

}  // namespace velmoor::ui
