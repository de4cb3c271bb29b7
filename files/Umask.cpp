// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/Umask.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace velmoor::files {

// Takes the octal digits after "Umask:" in the status file, or else asks umask, which reveals the
// mask only by replacing it.
mode_t processUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace velmoor::files
