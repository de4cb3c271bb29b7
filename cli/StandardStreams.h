// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's pipes: a message read from standard input, an extracted file written to
// standard output. Neither touches the disk: the message waits in an anonymous memory file, the
// extracted file is passed on only whole, once extraction has succeeded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "runs/Interaction.h"

namespace velmoor::cli {

// The path that means standard input or output.
inline constexpr std::string_view kStandardStream = "-";
bool namesStandardOutput(const std::filesystem::path& path);

// Standard input copied into an anonymous memory file, readable through path() like any file,
// and gone with the process.
class StandardInputFile {
 public:
  StandardInputFile() = default;
  ~StandardInputFile();
  StandardInputFile(const StandardInputFile&) = delete;
  StandardInputFile& operator=(const StandardInputFile&) = delete;

  // Reads standard input up to its end or `limit` bytes, whichever comes first: more than a
  // message can hold is never read. False (with error()) when it cannot.
  bool read(std::uint64_t limit);
  std::filesystem::path path() const;
  const std::string& error() const { return error_; }
  // The bytes read; when it is the limit, there may have been more.
  std::uint64_t bytesRead() const { return read_; }

 private:
  int fd_ = -1;
  std::uint64_t read_ = 0;
  std::string error_;
};

// Writes an extracted file to standard output, and to standard error unless told to be quiet
// what it was (its stored extension, or the envelope member's name) and how many bytes.
class StandardOutputSink final : public runs::ExtractedFileSink {
 public:
  explicit StandardOutputSink(bool quiet) : quiet_(quiet) {}
  bool take(std::span<const std::uint8_t> file, const runs::ExtractedFileFacts& facts) override;
  std::string error() const override { return error_; }

 private:
  bool quiet_;
  std::string error_;
};

}  // namespace velmoor::cli
