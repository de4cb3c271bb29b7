// SPDX-License-Identifier: GPL-3.0-or-later
// The age identities the envelope fuzzer opens with: its own, which the seed maker seals its
// envelopes for, and the one most published age vectors are sealed for.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "envelope/AgeKeys.h"

namespace velmoor::fuzz {

inline envelope::AgeIdentity envelopeIdentity() {
  std::array<std::uint8_t, envelope::kSealKeyBytes> sealKey{};
  sealKey.fill(0x5a);
  return envelope::AgeIdentity::fromSealKey(sealKey);
}

inline constexpr std::string_view kTestVectorIdentity =
    "AGE-SECRET-KEY-1EGTZVFFV20835NWYV6270LXYVK2VKNX2MMDKWYKLMGR48UAWX40Q2P2LM0";

}  // namespace velmoor::fuzz
