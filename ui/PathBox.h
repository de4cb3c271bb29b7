// SPDX-License-Identifier: GPL-3.0-or-later
// A read-only path box that keeps the file name in sight: a path too long for the box loses
// folders from its front ("…/Pictures/holiday.png"), the whole path is the tooltip, and the box
// shows the whole path while it has the focus, to be scrolled through or copied.
#pragma once

#include <QLineEdit>

class QFontMetrics;

namespace velmoor::ui {

// The end of `path` that fits into `width` pixels: whole folders are left out from the front
// first, then, if the file name alone is too long, the start of the file name.
QString fittingPath(const QString& path, const QFontMetrics& metrics, int width);

class PathBox final : public QLineEdit {
  Q_OBJECT

 public:
  explicit PathBox(QWidget* parent);
  void setPath(const QString& path);
  const QString& path() const { return path_; }
  // The width in pixels that the box's text can take up.
  int textWidth() const;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showFitting();

  QString path_;
};

}  // namespace velmoor::ui
