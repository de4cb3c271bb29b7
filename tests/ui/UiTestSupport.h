// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures and files for the window tests, pressing the windows' buttons, reading their path
// boxes and dropping files on them.
#pragma once

#include <QApplication>
#include <QColor>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "image/ImageFile.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"
#include "ui/LogicalCanvas.h"
#include "ui/PathBox.h"
#include "ui/WorkDialog.h"

namespace velmoor::testing {

inline QString qs(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

inline std::filesystem::path savePicture(const TempFolder& folder, const std::string& name,
                                         const image::Image& picture) {
  const auto path = folder / name;
  image::saveImage(picture, path, image::FormatCode::Png);
  return path;
}

inline std::filesystem::path saveFile(const TempFolder& folder, const std::string& name,
                                      std::size_t size, std::uint8_t seed = 7) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  writeBytes(folder / name, bytes);
  return folder / name;
}

// Clicks the named push button of `window` with the mouse; fails the test if there is none.
inline bool press(QWidget& window, const char* name) {
  auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
  if (!button || !button->isVisible()) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

// The pixel at the centre of a rectangle of the 500 x 500 logical space in a client area.
inline QPoint centreOf(const QSize& client, int x, int y, int width, int height) {
  return {(2 * x + width) * client.width() / (2 * ui::kLogicalExtent),
          (2 * y + height) * client.height() / (2 * ui::kLogicalExtent)};
}

// The colour shown at the centre of a rectangle of the 500 x 500 logical space.
inline QColor shownAt(QWidget& window, int x, int y, int width, int height) {
  const QImage shot = window.grab().toImage();
  return shot.pixelColor(centreOf(shot.size(), x, y, width, height));
}

// Calls `act` once `window`'s button press has ended: at once when it is no work dialog or none
// runs.
inline void whenIdle(QWidget* window, std::function<void()> act) {
  const auto* dialog = qobject_cast<const ui::WorkDialog*>(window);
  if (dialog && dialog->running()) {
    QTimer::singleShot(10, window, [window, act = std::move(act)] { whenIdle(window, act); });
    return;
  }
  act();
}

// Counts the paint events a widget receives while it lives.
struct PaintCounter final : QObject {
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

// The whole path a window's path box holds.
inline QString pathIn(const QWidget& window, const QString& name) {
  const auto* box = window.findChild<ui::PathBox*>(name);
  return box ? box->path() : QStringLiteral("(no such box)");
}

// Drags `files` into `window` and drops them at `where`, as a file manager would. True if the
// window took the drop; what the drop starts runs once the event loop turns.
inline bool dropOn(QWidget& window, const QPoint& where,
                   const QList<std::filesystem::path>& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const auto& file : files) urls << QUrl::fromLocalFile(qs(file));
  data.setUrls(urls);
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(&window, &leave);
    return false;
  }
  QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  return drop.isAccepted();
}

}  // namespace velmoor::testing
