// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in reports: fixed decimals, independent of the locale.
#pragma once

#include <optional>
#include <string>

namespace velmoor::analysis {

std::string decimal(double value, int decimals);
// "n/a" (text) or "null" (JSON) stands for a missing value.
std::string decimal(const std::optional<double>& value, int decimals, const std::string& missing);

}  // namespace velmoor::analysis
