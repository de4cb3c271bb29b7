// SPDX-License-Identifier: GPL-3.0-or-later
// Where ciphertext lives in a carrier: groups of eight pixels in raster order from the bottom
// row, three bytes a group (red, green, blue values), bit k of a byte in pixel k's lowest bit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "carrier/LowBitWriter.h"
#include "image/Image.h"

namespace velmoor::carrier {

inline constexpr std::uint32_t kMinimumCarrierWidth = 90;

// A group holds three stored bytes, one in each colour's lowest bits of its eight pixels.
inline constexpr std::uint64_t kGroupPixels = 8;
inline constexpr std::uint64_t kGroupBytes = 3;
// How many groups, and so pixels from the first, a record of `recordBytes` reaches into.
constexpr std::uint64_t groupsFilled(std::uint64_t recordBytes) {
  return (recordBytes + kGroupBytes - 1) / kGroupBytes;
}
constexpr std::uint64_t pixelsFilled(std::uint64_t recordBytes) {
  return kGroupPixels * groupsFilled(recordBytes);
}

// 3 x (floor(W x H / 8) - 7): what a carrier of W x H pixels can take. A message file must be
// shorter than this. The pixel count is formed without overflow; the result is capped at the
// largest signed 32-bit value, the largest length a record can state.
std::int32_t ComputeCapacity(std::int64_t width, std::int64_t height);

// The capacity a hide grants a width x height picture, or nothing when it is narrower than
// kMinimumCarrierWidth and holds no message at all.
std::optional<std::int32_t> carrierCapacity(std::uint32_t width, std::uint32_t height);

std::array<std::uint8_t, 8> SpreadBits(std::uint8_t b, const std::array<std::uint8_t, 8>& values);
std::uint8_t GatherBits(const std::array<std::uint8_t, 8>& values);

// Groups 0 .. floor((W x H - 1) / 8) - 1: a group that would begin at one of the last eight
// pixels is never used.
std::uint64_t usableGroupCount(std::uint32_t width, std::uint32_t height);

// Writes the ciphertext into the carrier's lowest bits. The carrier must be at least 90 pixels
// wide and the ciphertext must have passed the capacity test. Without a writer, bits are replaced.
void EmbedRecord(image::Image& carrier, std::span<const std::uint8_t> ciphertext);
void EmbedRecord(image::Image& carrier, std::span<const std::uint8_t> ciphertext,
                 LowBitWriter& writer);

// Writes bytes at positions first .. first + bytes.size() - 1 of the usable byte order (three a
// group, red, green, blue), spread over the eight pixels of their group as the record's are.
// Bytes whose group lies beyond the last usable one are dropped.
void writeCarrierBytes(image::Image& carrier, std::uint64_t first,
                       std::span<const std::uint8_t> bytes);
void writeCarrierBytes(image::Image& carrier, std::uint64_t first,
                       std::span<const std::uint8_t> bytes, LowBitWriter& writer);

// Reads ciphertext bytes first .. first + out.size() - 1 back. Groups beyond the last usable one
// read as zero bytes.
void ReadCarrierBytes(const image::Image& carrier, std::uint64_t first,
                      std::span<std::uint8_t> out);

}  // namespace velmoor::carrier
