// SPDX-License-Identifier: GPL-3.0-or-later
// The velmoor command line as a function, so that tests run it in-process as the program does.
#pragma once

namespace velmoor::cli {

// Parses the arguments, runs the verb they name and returns the exit status.
int runCommandLine(int argc, char** argv);

}  // namespace velmoor::cli
