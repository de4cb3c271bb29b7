// SPDX-License-Identifier: GPL-3.0-or-later
// The age v1 header (age-encryption.org/v1): the version line, recipient stanzas and the MAC
// line, read strictly and written canonically, and the key derivations built on HMAC-SHA-256.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "envelope/SecretBytes.h"

namespace velmoor::envelope {

inline constexpr std::string_view kAgeVersionLine = "age-encryption.org/v1";
inline constexpr std::string_view kAgeVersionPrefix = "age-encryption.org/";
inline constexpr std::size_t kFileKeyBytes = 16;
inline constexpr std::size_t kMacBytes = 32;
// The file key sealed with ChaCha20-Poly1305: 16 bytes and the tag, in every native stanza.
inline constexpr std::size_t kWrappedFileKeyBytes = kFileKeyBytes + 16;
// A header with more recipient stanzas is refused while it is read: each stanza costs an X25519
// agreement, and no one seals a file for hundreds of recipients.
inline constexpr std::size_t kMaxStanzas = 256;
inline constexpr std::size_t kHkdfBytes = 32;

// One recipient stanza: its arguments (the first names the recipient type) and its body.
struct Stanza {
  std::vector<std::string> arguments;
  std::vector<std::uint8_t> body;
};

struct AgeHeader {
  std::vector<Stanza> stanzas;
  std::array<std::uint8_t, kMacBytes> mac{};
  std::size_t macInputBytes = 0;  // the header up to and including "---", which the MAC covers
  std::size_t payloadOffset = 0;  // the first byte after the MAC line
};

enum class HeaderVerdict { Parsed, NotAge, UnsupportedVersion, Malformed, TooManyStanzas };

struct HeaderParse {
  HeaderVerdict verdict = HeaderVerdict::Malformed;
  AgeHeader header;
};

HeaderParse parseAgeHeader(std::span<const std::uint8_t> file);

// The whole header, MAC line included, for stanzas wrapping `fileKey`.
std::vector<std::uint8_t> writeAgeHeader(const std::vector<Stanza>& stanzas,
                                         std::span<const std::uint8_t> fileKey);

// HKDF-SHA-256 with a 32-byte output, the only length age uses.
SecretBytes hkdfSha256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                       std::string_view info);
// The same into `output`, which also holds the intermediate key: no allocation, for callers that
// reuse one locked buffer over many stanzas.
void hkdfSha256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                std::string_view info, std::span<std::uint8_t, kHkdfBytes> output);
std::array<std::uint8_t, kMacBytes> headerMac(std::span<const std::uint8_t> fileKey,
                                              std::span<const std::uint8_t> macInput);

}  // namespace velmoor::envelope
