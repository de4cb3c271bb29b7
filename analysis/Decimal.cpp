// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Decimal.h"

#include <charconv>

namespace velmoor::analysis {

std::string decimal(double value, int decimals) {
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string formatted(text, result.ptr);
  // "-0.000" reads as a sign that is not there.
  if (formatted.find_first_not_of("-0.") == std::string::npos && formatted[0] == '-')
    formatted.erase(0, 1);
  return formatted;
}

// Tests presence, not value, so a stored 0 is still printed as a number.
std::string decimal(const std::optional<double>& value, int decimals, const std::string& missing) {
  return value ? decimal(*value, decimals) : missing;
}

}  // namespace velmoor::analysis
