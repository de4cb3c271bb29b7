// SPDX-License-Identifier: GPL-3.0-or-later
// What a dialog's picture panels draw: the session's pictures converted for drawing, kept until
// a button press may change them; during a press, the conversions made before it began, since
// the session's pictures then belong to the run's thread; and pictures a run shows at once.
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "image/Image.h"

namespace velmoor::ui {

class LogicalCanvas;

struct PicturePanel {
  QRect logical;
  const image::Image* picture;  // null: nothing to draw
};

class PanelPictures {
 public:
  static constexpr std::size_t kMaxPanels = 3;

  // A press begins with the panels as they are: those are drawn until it ends.
  void pressBegins(const std::vector<PicturePanel>& panels);
  void pressEnds();
  // Shown over the panel's picture until the press ends.
  void drawNow(std::size_t panel, QImage picture) { drawnNow_.at(panel) = std::move(picture); }
  // Between presses draws `panels`, the session's; during a press what was frozen.
  void paint(LogicalCanvas& canvas, const std::vector<PicturePanel>& panels);

 private:
  void forget();
  const QImage& converted(const image::Image* picture);

  bool pressing_ = false;
  std::vector<std::pair<QRect, QImage>> frozen_;
  std::array<QImage, kMaxPanels> drawnNow_;
  // Conversions for drawing, kept until the next press changes the pictures.
  std::unordered_map<const image::Image*, QImage> converted_;
};

}  // namespace velmoor::ui
