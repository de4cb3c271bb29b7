// SPDX-License-Identifier: GPL-3.0-or-later
#include "carrier/PayloadRecord.h"

#include <algorithm>

namespace velmoor::carrier {

// Three bytes or fewer come back unchanged, and "jpeg" becomes "jpe". The result is a view into
// the caller's text, so that text must outlive it.
std::string_view storedExtension(std::string_view extension) {
  std::size_t kept = std::min(extension.size(), kStoredExtensionLength);
  if (kept == extension.size()) return extension;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(extension[i]); };
  const auto continues = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  // Looks at the first byte dropped. Unless it is a continuation byte, the cut falls between
  // characters.
  if (!continues(kept)) return extension.substr(0, kept);
  std::size_t start = kept;
  while (start > 0 && continues(start)) --start;
  // The lead byte's high ones say how long its sequence is.
  const std::size_t length = byte(start) >= 0xF0   ? 4
                             : byte(start) >= 0xE0 ? 3
                             : byte(start) >= 0xC0 ? 2
                                                   : 1;
  // "abé" is four bytes, with é at bytes 2 and 3: start = 2 and 2 + 2 > 3, so only "ab" is kept. A
  // four-byte character at the front leaves nothing. Stray continuation bytes count as length 1
  // and keep the cut at three.
  if (length > 1 && start + length > kept) kept = start;
  return extension.substr(0, kept);
}

std::vector<std::uint8_t> buildPayloadRecord(std::string_view extension,
                                             std::span<const std::uint8_t> message) {
  extension = storedExtension(extension);
  // Filling with zeros also pads an extension shorter than three bytes.
  std::vector<std::uint8_t> record(kRecordHeadLength + message.size(), 0);
  std::copy(PayloadSignature.begin(), PayloadSignature.end(),
            record.begin() + kSignatureBytes.first);
  for (std::size_t i = 0; i < kStoredExtensionLength && i < extension.size(); ++i)
    record[kExtensionBytes.first + i] = static_cast<std::uint8_t>(extension[i]);
  record[kTerminatorOffset] = 0;
  // The size must fit a signed 32-bit integer, because lengthFromHead reads it back as one. A
  // length of 300 is stored as 2C 01 00 00.
  const auto length = static_cast<std::uint32_t>(message.size());
  for (std::size_t i = 0; i < kLengthBytes.count; ++i)
    record[kLengthBytes.first + i] = static_cast<std::uint8_t>(length >> (8 * i));
  record[kMarkerOffset] = kMarker;
  std::copy(message.begin(), message.end(), record.begin() + kRecordHeadLength);
  return record;
}

std::string extensionFromHead(std::span<const std::uint8_t, kExtensionBytes.count> group) {
  std::string extension;
  for (std::size_t i = 0; i < kStoredExtensionLength && group[i] != 0; ++i)
    extension.push_back(static_cast<char>(group[i]));
  return extension;
}

// Four FF bytes give -1, so a caller must test the range before using the result as a size.
std::int32_t lengthFromHead(std::span<const std::uint8_t, kLengthBytes.count> group) {
  const std::uint32_t value = std::uint32_t{group[0]} | std::uint32_t{group[1]} << 8 |
                              std::uint32_t{group[2]} << 16 | std::uint32_t{group[3]} << 24;
  return static_cast<std::int32_t>(value);
}

// Input shorter than the signature fails, and bytes after the sixth are ignored.
bool CheckSignature(std::span<const std::uint8_t> deciphered) {
  if (deciphered.size() < PayloadSignature.size()) return false;
  for (std::size_t k = 0; k < PayloadSignature.size(); ++k)
    if (deciphered[k] != PayloadSignature[k]) return false;
  return true;
}

}  // namespace velmoor::carrier
