// SPDX-License-Identifier: GPL-3.0-or-later
// A seal key made of one repeated byte: keys for the layout's tests without a key picture.
#pragma once

#include "keying/SealKey.h"

namespace velmoor::adaptive {

inline keying::SealKey sealKey(std::uint8_t fill) {
  keying::SealKey key;
  key.bytes.fill(fill);
  return key;
}

}  // namespace velmoor::adaptive
