// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the velmoor command through the shell as a user or a script would, and keeps what it
// printed on each stream.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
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

// Runs the real program through the shell, `arguments` as they stand. With `errorsApart`,
// standard error is collected on its own; `input` (when given) is fed to standard input.
inline CommandRun velmoorProgram(const std::string& arguments, bool errorsApart = false,
                                 const std::filesystem::path& input = {},
                                 const std::string& shell = {}) {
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

// The words of a command line as the shell would split it, when it uses nothing but blanks and
// quotes; nothing when it needs the shell (redirections, pipes, standard streams, variables).
inline std::optional<std::vector<std::string>> plainWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'' || c == '"') {
      const std::size_t end = line.find(c, i + 1);
      if (end == std::string::npos) return std::nullopt;
      word += line.substr(i + 1, end - i - 1);
      inWord = true;
      i = end;
    } else if (c == ' ') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else if (std::string_view("<>|&;$`\\*?").find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  for (const std::string& w : words)
    if (w == "-") return std::nullopt;  // standard input or output: the real program's
  return words;
}

// Runs the command line in this process, with what it prints on std::cout and std::cerr kept.
inline CommandRun runInProcess(std::vector<std::string> words, bool errorsApart) {
  std::ostringstream output, errors;
  std::streambuf* const coutWas = std::cout.rdbuf(output.rdbuf());
  std::streambuf* const cerrWas = std::cerr.rdbuf(errorsApart ? errors.rdbuf() : output.rdbuf());
  words.insert(words.begin(), "velmoor");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int exitCode = cli::runCommandLine(static_cast<int>(words.size()), argv.data());
  std::cout.rdbuf(coutWas);
  std::cerr.rdbuf(cerrWas);
  return {exitCode, output.str(), errors.str()};
}

// `arguments` are given as to the shell. Plain ones run in this process; with `errorsApart`,
// standard error is collected on its own. Those that need the shell, `input` (fed to standard
// input) or a `shell` prefix run the real program through the shell.
inline CommandRun velmoor(const std::string& arguments, bool errorsApart = false,
                          const std::filesystem::path& input = {}, const std::string& shell = {}) {
  if (input.empty() && shell.empty())
    if (auto words = plainWords(arguments)) return runInProcess(std::move(*words), errorsApart);
  return velmoorProgram(arguments, errorsApart, input, shell);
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

// Runs a shell command line on a pseudo-terminal, typing each line after the next `prompt` it
// shows; returns the exit status and all the terminal showed.
inline CommandRun onATerminal(const std::string& commandLine, const std::vector<std::string>& lines,
                              std::string_view prompt) {
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), nullptr);
    ::_exit(127);
  }
  std::string shown;
  std::size_t typed = 0;
  for (;;) {
    pollfd watch{terminal, POLLIN, 0};
    if (::poll(&watch, 1, 30'000) <= 0) break;
    char buffer[256];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has exited
    shown.append(buffer, static_cast<std::size_t>(got));
    std::size_t prompts = 0;
    for (auto at = shown.find(prompt); at != std::string::npos; at = shown.find(prompt, at + 1))
      ++prompts;
    for (; typed < prompts && typed < lines.size(); ++typed) {
      const std::string line = lines[typed] + "\r";
      EXPECT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown, {}};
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
