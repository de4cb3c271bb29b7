// SPDX-License-Identifier: GPL-3.0-or-later
// How a long picture operation tells its caller how far it is: a fraction of the work from 0 to 1.
// The caller decides what, if anything, to show; the picture layer knows nothing of screens.
#pragma once

#include <functional>

namespace velmoor::image {

// May be empty: nobody is listening.
using ProgressCallback = std::function<void(double fraction)>;

}  // namespace velmoor::image
