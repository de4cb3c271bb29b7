// SPDX-License-Identifier: GPL-3.0-or-later
// The CipherUnit layout: where the transform cuts a record into units. These offsets are the
// record's one statement of its head: carrier/RecordLayout.h names what each group holds on top
// of them. They live here, not in carrier/, because the cipher sits below the carrier and must
// cut the record without looking upward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmoor::cipher {

// Bytes first .. first + count - 1 of a record.
struct ByteRange {
  std::size_t first;
  std::size_t count;

  constexpr std::size_t end() const { return first + count; }
  template <class Byte, std::size_t Extent>
  constexpr std::span<Byte> of(std::span<Byte, Extent> record) const {
    return record.subspan(first, count);
  }
};

// The head: three groups, each enciphered as one unit, then the marker in clear.
inline constexpr ByteRange kHeadGroup1{0, 6};
inline constexpr ByteRange kHeadGroup2{6, 4};  // its last byte is always enciphered as 0
inline constexpr ByteRange kHeadGroup3{10, 4};
inline constexpr std::size_t kMarkerOffset = 14;
inline constexpr std::uint8_t kMarker = 65;  // the letter "A", written unenciphered
inline constexpr std::size_t kHeadLength = 15;

// The body, from the end of the head: units of 256 bytes, then one shorter final unit.
inline constexpr std::size_t kBlockLength = 256;

static_assert(kHeadGroup2.first == kHeadGroup1.end() && kHeadGroup3.first == kHeadGroup2.end() &&
              kMarkerOffset == kHeadGroup3.end() && kHeadLength == kMarkerOffset + 1);

}  // namespace velmoor::cipher
