// SPDX-License-Identifier: GPL-3.0-or-later
// Bech32 (BIP 173) as age spells its keys: without the 90-character limit, in one case only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::envelope {

struct Bech32Text {
  std::string prefix;  // the human-readable part, lower case
  std::vector<std::uint8_t> data;
};

// Lower-case Bech32 of `data` under `prefix` (given in lower case).
std::string encodeBech32(std::string_view prefix, std::span<const std::uint8_t> data);
// Nothing for mixed case, a bad character or checksum, or data bits that do not fill whole bytes.
std::optional<Bech32Text> decodeBech32(std::string_view text);

}  // namespace velmoor::envelope
