// SPDX-License-Identifier: GPL-3.0-or-later
#include "carrier/CarrierLayout.h"

#include <algorithm>
#include <limits>

namespace velmoor::carrier {

namespace {

// The eight pixels of group g, walked in raster order across row ends.
class PixelGroup {
 public:
  // Numbers the pixels straight through the raster, so a group can start in one row and end in the
  // next. At width 90, group 11 starts at pixel 88 and takes x 88 and 89 of row 0, then x 0 to 5
  // of row 1. The width must not be zero.
  PixelGroup(std::uint64_t group, std::uint32_t width) {
    const std::uint64_t first = group * kGroupPixels;
    for (std::size_t k = 0; k < kGroupPixels; ++k) {
      x_[k] = static_cast<std::uint32_t>((first + k) % width);
      y_[k] = static_cast<std::uint32_t>((first + k) / width);
    }
  }

  std::array<image::Colour, kGroupPixels> read(const image::Image& picture) const {
    std::array<image::Colour, kGroupPixels> colours;
    for (std::size_t k = 0; k < kGroupPixels; ++k) colours[k] = picture.pixel(x_[k], y_[k]);
    return colours;
  }

  void write(image::Image& picture, const std::array<image::Colour, kGroupPixels>& colours) const {
    for (std::size_t k = 0; k < kGroupPixels; ++k) picture.setPixel(x_[k], y_[k], colours[k]);
  }

 private:
  std::array<std::uint32_t, kGroupPixels> x_{};
  std::array<std::uint32_t, kGroupPixels> y_{};
};

using ChannelOf = std::uint8_t image::Colour::*;
// Indexed by position % 3, so this order is part of the stored format: writing and reading both
// depend on it.
constexpr ChannelOf kChannels[3] = {&image::Colour::red, &image::Colour::green,
                                    &image::Colour::blue};

std::array<std::uint8_t, 8> channelValues(const std::array<image::Colour, 8>& colours,
                                          ChannelOf channel) {
  std::array<std::uint8_t, 8> values;
  for (int k = 0; k < 8; ++k) values[k] = colours[k].*channel;
  return values;
}

std::uint64_t usableGroups(const image::Image& picture) {
  return usableGroupCount(picture.width(), picture.height());
}

// Truecolour pictures keep their pixels in raster order, so a group's eight pixels are 24
// consecutive bytes and channel c of pixel k is byte 3k + c of them.
void writeTruecolour(std::span<std::uint8_t> pixels, std::uint64_t first,
                     std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t at = first + i;
    // Position 7, for example, is group 2, channel 1: its bits start at byte 2 x 24 + 1 = 49 and
    // go on in steps of three up to byte 70. No bounds are tested here; the caller has already cut
    // the bytes to the usable groups.
    std::uint8_t* values = pixels.data() + (at / 3) * 24 + at % 3;
    const unsigned b = bytes[i];
    for (unsigned k = 0; k < 8; ++k)
      values[3 * k] = static_cast<std::uint8_t>((values[3 * k] & 0xFE) | ((b >> k) & 1));
  }
}

// The same places, each value given its bit by the writer, in the same order.
void writeTruecolour(std::span<std::uint8_t> pixels, std::uint64_t first,
                     std::span<const std::uint8_t> bytes, LowBitWriter& writer) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t at = first + i;
    std::uint8_t* values = pixels.data() + (at / 3) * 24 + at % 3;
    writer.writeByte(values, 3, bytes[i]);
  }
}

}  // namespace

std::int32_t ComputeCapacity(std::int64_t width, std::int64_t height) {
  // A 90 x 10 picture gives 3 x (112 - 7) = 315. The seven groups held back leave room for the
  // record's head: the longest message, 314 bytes, makes a record of 329 bytes, and the 112 usable
  // groups take 336. Below 56 pixels the result is negative and is clamped to 0.
  const std::int64_t capacity = 3 * ((width * height) / 8 - 7);
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(capacity, 0, std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::int32_t> carrierCapacity(std::uint32_t width, std::uint32_t height) {
  // Too narrow is reported as nothing rather than as zero, so a caller can tell the two apart.
  // Width 90 passes, and with a single row already gives 3 x (11 - 7) = 12.
  if (width < kMinimumCarrierWidth) return std::nullopt;
  return ComputeCapacity(width, height);
}

// The inverse of GatherBits: b = 5 leaves values 0 and 2 odd and the other six even, with the
// upper seven bits of each value kept.
std::array<std::uint8_t, 8> SpreadBits(std::uint8_t b, const std::array<std::uint8_t, 8>& values) {
  std::array<std::uint8_t, 8> spread;
  for (int k = 0; k < 8; ++k)
    spread[k] = static_cast<std::uint8_t>((values[k] & 0xFE) | ((b >> k) & 1));
  return spread;
}

std::uint8_t GatherBits(const std::array<std::uint8_t, 8>& values) {
  unsigned b = 0;
  for (int k = 0; k < 8; ++k) b |= (values[k] & 1u) << k;
  return static_cast<std::uint8_t>(b);
}

std::uint64_t usableGroupCount(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // Zero pixels need their own case because the unsigned subtraction would wrap to a huge count.
  // With 16 pixels the result is 15 / 8 = 1, so the group at pixels 8 to 15 stays unused; a 17th
  // pixel makes it usable.
  return pixels == 0 ? 0 : (pixels - 1) / kGroupPixels;
}

void EmbedRecord(image::Image& carrier, std::span<const std::uint8_t> ciphertext) {
  writeCarrierBytes(carrier, 0, ciphertext);
}

void EmbedRecord(image::Image& carrier, std::span<const std::uint8_t> ciphertext,
                 LowBitWriter& writer) {
  writeCarrierBytes(carrier, 0, ciphertext, writer);
}

void writeCarrierBytes(image::Image& carrier, std::uint64_t first,
                       std::span<const std::uint8_t> bytes) {
  LowBitWriter writer = LowBitWriter::replacement();
  writeCarrierBytes(carrier, first, bytes, writer);
}

void writeCarrierBytes(image::Image& carrier, std::uint64_t first,
                       std::span<const std::uint8_t> bytes, LowBitWriter& writer) {
  // One past the last position written, with three positions to a usable group.
  const std::uint64_t end =
      std::min<std::uint64_t>(first + bytes.size(), 3 * usableGroups(carrier));
  // Catches empty input and a start beyond the usable groups; without it, end - first could wrap
  // below.
  if (first >= end) return;
  bytes = bytes.first(static_cast<std::size_t>(end - first));
  if (!carrier.hasPalette()) {
    // Replacement keeps its own loop: the writer's per-value choice would slow down every hide.
    if (writer.writing() == Writing::Replacement)
      return writeTruecolour(carrier.truecolourPixels(), first, bytes);
    return writeTruecolour(carrier.truecolourPixels(), first, bytes, writer);
  }
  // Starts at the group that holds `first`, which may be entered partway. With first = 4 and end =
  // 8, group 1 takes positions 4 and 5 and group 2 takes 6 and 7; channels outside the range keep
  // their values.
  for (std::uint64_t g = first / 3; 3 * g < end; ++g) {
    const PixelGroup group(g, carrier.width());
    auto colours = group.read(carrier);
    for (std::uint64_t at = std::max(first, 3 * g); at < std::min(end, 3 * g + 3); ++at) {
      // This path draws one pool byte per value when matching, where writeByte draws one for eight
      // values, so a seeded source is used up at a different rate here than for a truecolour
      // picture.
      const ChannelOf channel = kChannels[at % 3];
      const unsigned b = bytes[at - first];
      for (unsigned k = 0; k < 8; ++k)
        colours[k].*channel = writer.write(colours[k].*channel, (b >> k) & 1);
    }
    // Stored only after all channels in range are done, so each pixel is set once, with its final
    // colour.
    group.write(carrier, colours);
  }
}

void ReadCarrierBytes(const image::Image& carrier, std::uint64_t first,
                      std::span<std::uint8_t> out) {
  const std::uint64_t usable = usableGroups(carrier);
  const std::uint8_t* raster = carrier.hasPalette() ? nullptr : carrier.truecolourPixels().data();
  // No position divided by 3 can reach this value, so the first group asked for is always loaded.
  std::uint64_t loadedGroup = std::numeric_limits<std::uint64_t>::max();
  std::array<image::Colour, 8> colours{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t at = first + i;
    const std::uint64_t g = at / 3;
    const std::size_t channel = at % 3;
    // Tested before either kind of read, so a position past the usable groups never touches the
    // pixels.
    if (g >= usable) {
      out[i] = 0;
    } else if (raster) {
      // Same raster layout as writeTruecolour: channel c of pixel k is byte 3k + c of the group.
      const std::uint8_t* values = raster + g * 24 + channel;
      unsigned b = 0;
      for (unsigned k = 0; k < 8; ++k) b |= (values[3 * k] & 1u) << k;
      out[i] = static_cast<std::uint8_t>(b);
    } else {
      // Neighbouring positions share a group, so up to three output bytes come from one read of
      // its eight pixels.
      if (g != loadedGroup) {
        colours = PixelGroup(g, carrier.width()).read(carrier);
        loadedGroup = g;
      }
      out[i] = GatherBits(channelValues(colours, kChannels[channel]));
    }
  }
}

}  // namespace velmoor::carrier
