// SPDX-License-Identifier: GPL-3.0-or-later
// Where the command line gets a passphrase: typed on the terminal without echo, or the first
// line of a file for scripts. Never from the arguments or the environment, so that it shows in
// no process list and no shell history.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "envelope/AgeKeys.h"
#include "runs/Interaction.h"

namespace velmoor::cli {

// Why no passphrase could be had.
struct PassphraseProblem {
  runs::FailureKind kind = runs::FailureKind::NoPassphrase;
  std::string reason;
};

class PassphraseSource {
 public:
  enum class Kind {
    None,      // the command was not asked to use one
    Terminal,  // asked on the controlling terminal
    File       // the first line of a file
  };

  PassphraseSource() = default;
  static PassphraseSource terminal() { return PassphraseSource(Kind::Terminal, {}); }
  static PassphraseSource file(std::filesystem::path path) {
    return PassphraseSource(Kind::File, std::move(path));
  }

  Kind kind() const { return kind_; }
  // The passphrase; a new one typed on the terminal is asked twice. Nothing, with `problem` set,
  // when there is none to be had.
  std::optional<envelope::Passphrase> get(runs::PassphrasePurpose purpose,
                                          PassphraseProblem& problem) const;

 private:
  PassphraseSource(Kind kind, std::filesystem::path path) : kind_(kind), path_(std::move(path)) {}
  Kind kind_ = Kind::None;
  std::filesystem::path path_;
};

// The first line of `path`, without its line end; nothing with `error` set when it cannot be read.
std::optional<envelope::Passphrase> readPassphraseFile(const std::filesystem::path& path,
                                                       std::string& error);

// Whether the process has a controlling terminal to ask on.
bool hasTerminal();

// Asks on the controlling terminal with echo off, restoring the terminal afterwards; with
// `confirm`, asks a second time and refuses when the two differ.
std::optional<envelope::Passphrase> askOnTerminal(bool confirm, PassphraseProblem& error);

}  // namespace velmoor::cli
