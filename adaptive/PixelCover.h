// SPDX-License-Identifier: GPL-3.0-or-later
// A truecolour picture as the adaptive layout's cover: every colour value is an element, in the
// picture's own order (rows bottom first, red, green, blue of each pixel), with its HILL cost.
// A changed value moves by one: up from 0, down from 255, else either way by a coin.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "adaptive/LayoutKeys.h"
#include "carrier/RandomBits.h"
#include "image/Image.h"

namespace velmoor::adaptive {

// The elements a picture offers: three a pixel, none for a palette picture.
std::uint64_t pixelElements(const image::Image& picture);

// Hides `payload` in the truecolour picture; returns how many values changed. Throws
// std::length_error when it is longer than layoutCapacity(pixelElements(picture)) and
// std::invalid_argument for a palette picture.
std::uint64_t hideInPixels(image::Image& picture, const LayoutKeys& keys,
                           std::span<const std::uint8_t> payload, carrier::RandomBits& coins);

// What the picture carries under these keys; nothing when it carries nothing for them.
std::optional<std::vector<std::uint8_t>> readFromPixels(const image::Image& picture,
                                                        const LayoutKeys& keys);

}  // namespace velmoor::adaptive
