// SPDX-License-Identifier: GPL-3.0-or-later
// velmoor-gui's command line, read from the arguments as the system gave them.
#include "ui/CommandLine.h"

#include <string_view>

namespace velmoor::ui {

std::vector<std::filesystem::path> namedPictures(std::span<const char* const> arguments) {
  std::vector<std::filesystem::path> pictures;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    if (!optionsEnded && argument == "--")
      optionsEnded = true;
    else if (optionsEnded || argument == "-" || !argument.starts_with('-'))
      pictures.emplace_back(argument);
  }
  return pictures;
}

}  // namespace velmoor::ui
