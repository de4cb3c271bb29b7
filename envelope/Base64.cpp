// SPDX-License-Identifier: GPL-3.0-or-later
// Canonical unpadded base64 through libsodium, which rejects non-zero unused bits itself.
#include "envelope/Base64.h"

#include <sodium.h>

#include "envelope/SecretBytes.h"

namespace velmoor::envelope {

namespace {
// Converts between bytes and unpadded base64 with libsodium, setting it up on each call. Decoding
// is all or nothing: the whole text must be consumed, and one overload also demands an exact byte
// count.
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
}

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  requireSodium();
  std::string text(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  requireSodium();
  // An upper bound that is cut down afterwards: 43 characters reserve 33 bytes and decode to 32.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at a foreign character without failing, so comparing
  // that pointer with the end of the text is what refuses "=" or trailing junk.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, kVariant) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, std::size_t length) {
  auto bytes = decodeBase64(text);
  if (!bytes || bytes->size() != length) return std::nullopt;
  return bytes;
}

}  // namespace velmoor::envelope
