// The plaintext record laid out around a message file: signature, extension, length, marker, body.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::carrier {

// Six printable bytes that open every record; a right key picture deciphers them back.
inline constexpr std::array<std::uint8_t, 6> PayloadSignature = {'V', 'L', 'M', 'R', '2', '1'};
inline constexpr std::size_t kRecordHeadLength = 15;
inline constexpr std::size_t kStoredExtensionLength = 3;

// The extension of a file name as recorded: the text after the last dot, cut to three bytes.
std::string storedExtension(std::string_view fileName);

// Builds the record of L = message.size() + 15 bytes.
std::vector<std::uint8_t> BuildPayloadRecord(std::string_view extension,
                                             std::span<const std::uint8_t> message);

// The deciphered head, as the extract run reads it.
struct RecordHead {
  std::string extension;  // up to three bytes, ending at the first zero
  std::int32_t length = 0;
};
std::string extensionFromHead(std::span<const std::uint8_t, 4> group);
std::int32_t lengthFromHead(std::span<const std::uint8_t, 4> group);

// True when all six bytes equal the signature.
bool CheckSignature(std::span<const std::uint8_t> deciphered);

}  // namespace velmoor::carrier
