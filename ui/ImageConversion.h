// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the image layer as Qt pictures, for drawing only.
#pragma once

#include <QImage>

#include "image/Image.h"

namespace velmoor::ui {

// A 24-bit QImage with the same colours; rows are flipped, since our pictures store the bottom
// row first. An invalid picture gives a null QImage.
QImage toQImage(const image::Image& picture);

}  // namespace velmoor::ui
