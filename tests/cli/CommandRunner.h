// Runs the velmoor command through the shell as a user or a script would, and keeps what it
// printed on each stream.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "image/ImageFile.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace velmoor::testing {

struct CommandRun {
  int exitCode;
  std::string output;  // standard output, and standard error too unless kept apart
  std::string errors;  // standard error, when kept apart
};

// Runs a shell command line; returns its exit status and what it wrote to its standard output.
inline CommandRun runShell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    output.append(buffer.data(), n);
  return {WEXITSTATUS(::pclose(pipe)), output, {}};
}

// `arguments` are passed through the shell as they stand. With `errorsApart`, standard error is
// collected on its own; `input` (when given) is fed to standard input.
inline CommandRun velmoor(const std::string& arguments, bool errorsApart = false,
                          const std::filesystem::path& input = {}, const std::string& shell = {}) {
  const auto errorFile =
      std::filesystem::temp_directory_path() / ("velmoor-stderr-" + std::to_string(::getpid()));
  std::string command = shell + std::string(VELMOOR_COMMAND) + " " + arguments;
  if (!input.empty()) command += " < '" + input.string() + "'";
  command += errorsApart ? " 2>'" + errorFile.string() + "'" : " 2>&1";
  CommandRun run = runShell(command);
  if (errorsApart) {
    std::ostringstream text;
    text << std::ifstream(errorFile).rdbuf();
    run.errors = text.str();
    std::filesystem::remove(errorFile);
  }
  return run;
}

// After `shell` in the same shell, e.g. to set a limit; both streams together.
inline CommandRun velmoorAfter(const std::string& shell, const std::string& arguments) {
  return velmoor(arguments, false, {}, shell);
}

// As a user at a terminal runs it: `script` gives the command a pseudo-terminal and copies what
// the terminal shows.
inline CommandRun velmoorOnATerminal(const std::string& arguments) {
  return runShell("script -qec \"" + std::string(VELMOOR_COMMAND) + " " + arguments +
                  "\" /dev/null");
}

// A folder with a carrier, a key picture and a short message file.
class Command : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(image::saveImage(randomPicture(200, 100, 1), folder / "carrier.png",
                                  image::FormatCode::Png));
    ASSERT_FALSE(
        image::saveImage(randomPicture(64, 64, 2), folder / "key.png", image::FormatCode::Png));
    writeBytes(folder / "secret.txt", {'h', 'i', '\n'});
  }
  std::string at(const std::string& name) const { return "'" + (folder / name).string() + "'"; }

  TempFolder folder;
};

}  // namespace velmoor::testing
