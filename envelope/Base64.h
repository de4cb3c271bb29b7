// SPDX-License-Identifier: GPL-3.0-or-later
// The base64 of age headers: standard alphabet, no padding, and only the canonical encoding of
// each value is accepted (unused low bits zero), so that one header has one spelling.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::envelope {

std::string encodeBase64(std::span<const std::uint8_t> bytes);
// Nothing for padding, a character outside the alphabet, or a non-canonical encoding.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);
// As decodeBase64, and nothing unless the value is exactly `length` bytes long.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, std::size_t length);

}  // namespace velmoor::envelope
