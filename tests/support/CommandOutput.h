// SPDX-License-Identifier: GPL-3.0-or-later
// What another program prints: for tests that let other tools judge our files.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace velmoor::testing {

// Standard output of a shell command, or nothing when it cannot run or fails.
inline std::optional<std::string> outputOf(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

}  // namespace velmoor::testing
