// SPDX-License-Identifier: GPL-3.0-or-later
// The payload record's layout: what each byte of its head holds, and where the body begins.
// The offsets themselves are stated once, in cipher/CipherUnit.h: the cipher cuts the head into
// exactly these groups and sits below the carrier, so it owns the numbers and this header gives
// them their meaning. Everything that reads or writes a head field goes through these names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/CipherUnit.h"

namespace velmoor::carrier {

using cipher::ByteRange;

// PayloadSignature, six bytes.
inline constexpr ByteRange kSignatureBytes = cipher::kHeadGroup1;
// The message file's extension, at most three bytes padded with zeros, then a zero terminator.
inline constexpr ByteRange kExtensionBytes = cipher::kHeadGroup2;
inline constexpr std::size_t kStoredExtensionLength = 3;
inline constexpr std::size_t kTerminatorOffset = kExtensionBytes.first + kStoredExtensionLength;
// The message file's length m, a signed 32-bit integer, little-endian.
inline constexpr ByteRange kLengthBytes = cipher::kHeadGroup3;
// A fixed byte that the ciphertext holds in clear.
inline constexpr std::size_t kMarkerOffset = cipher::kMarkerOffset;
inline constexpr std::uint8_t kMarker = cipher::kMarker;
// The body, the message file's m bytes, follows the head.
inline constexpr std::size_t kRecordHeadLength = cipher::kHeadLength;

static_assert(kTerminatorOffset + 1 == kExtensionBytes.end());
static_assert(kLengthBytes.count == sizeof(std::int32_t));

}  // namespace velmoor::carrier
