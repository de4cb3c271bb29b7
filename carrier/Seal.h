// SPDX-License-Identifier: GPL-3.0-or-later
// The seal: 24 bytes in the last eight usable groups of a carrier that tell an extract run an
// intact record from a damaged or altered one, without a bit of the record itself changing. An
// 8-byte marker keyed by the seal key alone says a seal is there; a 16-byte tag covers the record
// as it lies in the pixels. Pictures without a seal stay readable as before.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "carrier/LowBitWriter.h"
#include "carrier/RecordLayout.h"
#include "image/Image.h"
#include "keying/SealKey.h"

namespace velmoor::carrier {

// Hashed first into the marker and the tag, so that neither can stand for the other.
inline constexpr std::string_view kSealMarkerDomain = "Velmoor seal marker 1";
inline constexpr std::string_view kSealTagDomain = "Velmoor seal tag 1";
inline constexpr std::size_t kSealMarkerLength = 8;
inline constexpr std::size_t kSealTagLength = 16;
inline constexpr std::size_t kSealLength = kSealMarkerLength + kSealTagLength;
inline constexpr std::uint64_t kSealGroups = kSealLength / 3;
// The enciphered head before the clear marker byte, which no reader looks at and the seal skips.
inline constexpr std::size_t kSealedHeadLength = kMarkerOffset;
static_assert(kMarkerOffset + 1 == kRecordHeadLength);

// The record as it lies in the pixels, less its clear marker byte: ciphertext bytes 0..13 and
// the body, bytes 15 .. L-1.
struct StoredRecord {
  std::span<const std::uint8_t, kSealedHeadLength> head;
  std::span<const std::uint8_t> body;

  // Views a whole ciphertext of at least 15 bytes, as the hide run holds it.
  static StoredRecord of(std::span<const std::uint8_t> ciphertext);
  std::uint64_t length() const { return kRecordHeadLength + body.size(); }
};

using Seal = std::array<std::uint8_t, kSealLength>;

enum class SealVerdict {
  Verified,  // marker found, tag right
  Broken,    // marker found, and the tag wrong or the record running into the seal: the record
             // or the seal was changed after hiding
  Absent,    // no marker: hidden without a seal
};

// True when a record of that length leaves the last eight usable groups of a width x height
// carrier free: ceil(L / 3) <= usable groups - 8.
bool sealFits(std::uint32_t width, std::uint32_t height, std::uint64_t recordLength);

// Marker: keyed BLAKE2b, 8-byte digest, over the marker domain text. Tag: keyed BLAKE2b, 16-byte
// digest, over the tag domain text, L as unsigned 64-bit little-endian, then ciphertext bytes
// 0..13 and 15 .. L-1. Both are keyed with the seal key.
Seal makeSeal(const keying::SealKey& key, const StoredRecord& record);

// Writes the seal into the last eight usable groups, bit for bit as record bytes are written
// (seal byte j is byte 3 x (usable groups - 8) + j of the usable byte order). Returns false when
// the record leaves no room, having written no seal; it then changes one bit past the record only
// where an earlier seal of the same key would otherwise still be found there.
bool writeSeal(image::Image& carrier, const keying::SealKey& key, const StoredRecord& record);
bool writeSeal(image::Image& carrier, const keying::SealKey& key, const StoredRecord& record,
               LowBitWriter& writer);

// The verdict on a record whose head has passed the signature and length checks. Compares in
// constant time.
SealVerdict checkSeal(const image::Image& carrier, const keying::SealKey& key,
                      const StoredRecord& record);

}  // namespace velmoor::carrier
