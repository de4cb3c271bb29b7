// SPDX-License-Identifier: GPL-3.0-or-later
// The velmoor command: hide, extract, key-check, info and analyse, sharing the desktop's runs.
#include "cli/CommandLine.h"
#include "files/InterruptCleanup.h"

int main(int argc, char** argv) {
  // Signals remove what an interrupted run was writing; a file size limit becomes an error.
  const velmoor::files::InterruptCleanup interruptCleanup;
  return velmoor::cli::runCommandLine(argc, argv);
}
