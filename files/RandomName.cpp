// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/RandomName.h"

#include <sys/random.h>

#include <array>

namespace velmoor::files {

// Maps each of six bytes to one of 62 characters by its remainder and appends them to the prefix.
std::string randomName(std::string_view prefix, unsigned attempt) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 6> random{};
  // Should the call fail, the other bytes stay zero: attempt 3 gives "daaaaa".
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
    random[0] = static_cast<unsigned char>(attempt);
  std::string name(prefix);
  for (const unsigned char byte : random) name += kLetters[byte % kLetters.size()];
  return name;
}

}  // namespace velmoor::files
