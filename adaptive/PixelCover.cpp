// SPDX-License-Identifier: GPL-3.0-or-later
#include "adaptive/PixelCover.h"

#include <stdexcept>

#include "adaptive/AdaptiveLayout.h"
#include "adaptive/HillCosts.h"
#include "adaptive/ParallelFor.h"
#include "adaptive/PlacedCover.h"

namespace velmoor::adaptive {

// Hiding gathers costs and lowest bits from the unchanged picture, lets embedPayload pick the
// values to change, and only then alters them. Reading needs just the values and the keys, no
// costs.
std::uint64_t pixelElements(const image::Image& picture) {
  return picture.hasPalette() ? 0 : picture.truecolourPixels().size();
}

std::uint64_t hideInPixels(image::Image& picture, const LayoutKeys& keys,
                           std::span<const std::uint8_t> payload, carrier::RandomBits& coins) {
  if (picture.hasPalette()) throw std::invalid_argument("a palette picture has no colour values");
  const std::span<std::uint8_t> values = picture.truecolourPixels();
  // The zero test stops an empty payload, which the length comparison alone would let through.
  if (layoutCapacity(values.size()) == 0 || payload.size() > layoutCapacity(values.size()))
    throw std::length_error("payload longer than the picture carries");
  std::vector<std::uint64_t> changed;
  {
    // The costs go to their places as they are made: no plane of them is held.
    PlacedCover cover(keys.order, values.size());
    // Writers hold entries back without locking, so each worker gets its own.
    std::vector<PlacedCover::Writer> writers(parallelWorkers(), PlacedCover::Writer(cover));
    hillCosts(values, picture.width(), picture.height(), 3,
              [&](const CostRow& row, std::size_t worker) {
                writers[worker].add(row.first, row.stride, row.costs.size(), row.costs.data(),
                                    values.data() + row.first);
              });
    // Part-filled buffers must go out first: PlacedCover::read throws when a part lacks entries.
    for (PlacedCover::Writer& writer : writers) writer.flush();
    changed = embedPayload(keys, cover, payload);
  }
  // One coin bit per change, rounded up: 9 changes take 2 bytes.
  std::vector<std::uint8_t> flips((changed.size() + 7) / 8);
  coins.fill(flips);
  for (std::size_t k = 0; k < changed.size(); ++k) {
    std::uint8_t& v = values[changed[k]];
    // A step either way flips the lowest bit, and the ends never wrap: 0 becomes 1, 255 becomes
    // 254, 7 becomes 8 on a set bit, else 6.
    const bool up = v == 0 || (v != 255 && ((flips[k / 8] >> (k % 8)) & 1));
    v = static_cast<std::uint8_t>(up ? v + 1 : v - 1);
  }
  return changed.size();
}

std::optional<std::vector<std::uint8_t>> readFromPixels(const image::Image& picture,
                                                        const LayoutKeys& keys) {
  if (picture.hasPalette()) return std::nullopt;
  return extractPayload(keys, picture.truecolourPixels());
}

}  // namespace velmoor::adaptive
