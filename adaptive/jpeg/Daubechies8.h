// SPDX-License-Identifier: GPL-3.0-or-later
// The Daubechies wavelet of 8 vanishing moments (16 taps) as J-UNIWARD uses it: the decomposition
// high-pass filter, and the low-pass filter made from it, h_lo[n] = (-1)^n h_hi[15 - n].
#pragma once

#include <array>

namespace velmoor::adaptive::jpeg {

inline constexpr std::array<double, 16> kDaubechies8HighPass = {
    -0.0544158422, 0.3128715909,  -0.6756307363, 0.5853546837,  0.0158291053,  -0.2840155430,
    -0.0004724846, 0.1287474266,  0.0173693010,  -0.0440882539, -0.0139810279, 0.0087460940,
    0.0048703530,  -0.0003917404, -0.0006754494, -0.0001174768};

inline constexpr std::array<double, 16> kDaubechies8LowPass = [] {
  std::array<double, 16> low{};
  for (std::size_t n = 0; n < 16; ++n) low[n] = (n % 2 ? -1.0 : 1.0) * kDaubechies8HighPass[15 - n];
  return low;
}();

}  // namespace velmoor::adaptive::jpeg
