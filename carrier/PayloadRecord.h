// SPDX-License-Identifier: GPL-3.0-or-later
// The plaintext record laid out around a message file: signature, extension, length, marker, body
// (carrier/RecordLayout.h says where each lies).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "carrier/RecordLayout.h"

namespace velmoor::carrier {

// Six printable bytes that open every record; a right key picture deciphers them back.
inline constexpr std::array<std::uint8_t, 6> PayloadSignature = {'V', 'L', 'M', 'R', '2', '1'};
static_assert(PayloadSignature.size() == kSignatureBytes.count);

// Builds the record of L = message.size() + 15 bytes; the extension (the text after the file
// name's last dot) is stored cut to its first three bytes.
std::vector<std::uint8_t> buildPayloadRecord(std::string_view extension,
                                             std::span<const std::uint8_t> message);

// The part of an extension the record stores: at most three bytes, and never a UTF-8 character
// cut in two (fewer bytes are stored then). Bytes that are not UTF-8 are stored as they are.
std::string_view storedExtension(std::string_view extension);

// The deciphered head fields: the extension (up to three bytes, ending at the first zero) and
// the signed little-endian length.
std::string extensionFromHead(std::span<const std::uint8_t, kExtensionBytes.count> group);
std::int32_t lengthFromHead(std::span<const std::uint8_t, kLengthBytes.count> group);

// True when all six bytes equal the signature.
bool CheckSignature(std::span<const std::uint8_t> deciphered);

}  // namespace velmoor::carrier
