// Pictures and files for the window tests, and pressing the windows' buttons.
#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "image/ImageFile.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"
#include "ui/LogicalCanvas.h"

namespace velmoor::testing {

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

// The colour shown at the centre of a rectangle of the 500 x 500 logical space.
inline QColor shownAt(QWidget& window, int x, int y, int width, int height) {
  const QImage shot = window.grab().toImage();
  const int px = (2 * x + width) * shot.width() / (2 * ui::kLogicalExtent);
  const int py = (2 * y + height) * shot.height() / (2 * ui::kLogicalExtent);
  return shot.pixelColor(px, py);
}

}  // namespace velmoor::testing
