// SPDX-License-Identifier: GPL-3.0-or-later
// What velmoor-gui's command line names, read from the arguments as the system gave them.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace velmoor::ui {

// The pictures named among the arguments (the program's name left out, Qt's own options already
// taken out by QApplication), byte for byte: a file name need not be valid text in the locale's
// encoding, and decoding it would lose the file. As QCommandLineParser reads them, every
// argument after "--" is one, and before it every argument but an option.
std::vector<std::filesystem::path> namedPictures(std::span<const char* const> arguments);

}  // namespace velmoor::ui
