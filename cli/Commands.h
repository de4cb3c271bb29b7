// SPDX-License-Identifier: GPL-3.0-or-later
// The velmoor command's verbs, each from its parsed options to an exit status. They answer the
// runs' questions and print; every step of hiding and extracting is the runs' own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runs/HideSession.h"

namespace velmoor::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;
// Written with --ignore-seal although the seal says the file was damaged or altered.
inline constexpr int kWrittenDespiteBrokenSeal = 3;

struct CommandOptions {
  std::string carrier, key, message, output, picture;
  std::string format;      // --format: an output type named outright
  std::string storedName;  // --name: whose extension to store for a message on standard input
  std::optional<std::uint64_t> payload;  // analyse --payload
  // --embed: how hide writes the lowest bits, and which writing analyse predicts.
  runs::Writing writing = runs::Writing::Matching;
  // --layout: where hide stores the file; adaptive unless asked otherwise or implied by
  // --embed replacement.
  runs::Layout layout = runs::Layout::Adaptive;
  bool layoutNamed = false;  // --layout or --embed replacement given outright (analyse)
  // --jpeg-costs: what prices the jpeg layout's changes, for hide and analyse's prediction.
  runs::JpegCosts jpegCosts = runs::JpegCosts::JUniward;
  bool force = false;
  bool quiet = false;
  bool json = false;
  bool ignoreSeal = false;
  bool allowJpegSource = false;  // hide --allow-jpeg-source
  // The envelope.
  std::vector<std::string> messages;  // hide -m: files and folders
  bool envelope = false;              // hide --envelope: even for one file
  bool passphrase = false;            // --passphrase: typed on the terminal
  std::string passphraseFile;         // --passphrase-file: its first line
  bool raw = false;                   // extract --raw: NAME.age as it is stored
  bool list = false;                  // extract --list: the files, nothing written
  std::string ageIdentityFile;        // key-check --write-age-identity
  std::vector<std::string> members;   // extract --member: these of an envelope's files only
};

// The JSON object for a command line that could not be parsed.
void reportUsageError(std::string_view reason);

int hide(const CommandOptions& options);
int extract(const CommandOptions& options);
int keyCheck(const CommandOptions& options);
int info(const CommandOptions& options);
int analyse(const CommandOptions& options);

}  // namespace velmoor::cli
