// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PanelPictures.h"

#include "ui/ImageConversion.h"
#include "ui/LogicalCanvas.h"

namespace velmoor::ui {

// Paints panels from conversions cached by picture address, or during a press from the copies
// frozen at its start. Both ends of a press empty the cache, because an address can stay the same
// while its pixels change.
void PanelPictures::pressBegins(const std::vector<PicturePanel>& panels) {
  forget();
  frozen_.clear();
  // A panel without a picture still takes a place, so positions in frozen_ match the panel numbers
  // given to drawNow.
  for (const PicturePanel& panel : panels)
    frozen_.emplace_back(panel.logical, panel.picture ? toQImage(*panel.picture) : QImage());
  pressing_ = true;
}

void PanelPictures::pressEnds() {
  pressing_ = false;
  frozen_.clear();
  forget();
}

void PanelPictures::forget() {
  drawnNow_ = {};
  converted_.clear();
}

const QImage& PanelPictures::converted(const image::Image* picture) {
  auto found = converted_.find(picture);
  if (found == converted_.end()) found = converted_.emplace(picture, toQImage(*picture)).first;
  // References into an unordered_map survive later insertions, so converting another panel leaves
  // this one valid.
  return found->second;
}

void PanelPictures::paint(LogicalCanvas& canvas, const std::vector<PicturePanel>& panels) {
  const auto draw = [&](std::size_t i, const QRect& logical, const QImage* picture) {
    if (picture && !picture->isNull()) canvas.drawStretched(logical, *picture);
    if (i < drawnNow_.size()) canvas.drawStretched(logical, drawnNow_[i]);
  };
  // During a press `panels` is not touched, not even its pointers.
  if (pressing_) {
    for (std::size_t i = 0; i < frozen_.size(); ++i) draw(i, frozen_[i].first, &frozen_[i].second);
    return;
  }
  for (std::size_t i = 0; i < panels.size(); ++i)
    draw(i, panels[i].logical, panels[i].picture ? &converted(panels[i].picture) : nullptr);
}

}  // namespace velmoor::ui
