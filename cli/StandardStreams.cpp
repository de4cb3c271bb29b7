// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StandardStreams.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace velmoor::cli {

namespace {

// Moves whole byte runs between the standard streams and the rest of the program. Input is copied
// in chunks into a memory file that other code opens by path, and output goes straight to its
// descriptor. Both go through this loop, which carries on after short writes and interruptions. On
// failure errno is left for the caller to report.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool namesStandardOutput(const std::filesystem::path& path) {
  return path == kStandardStream || path == "/dev/stdout";
}

StandardInputFile::~StandardInputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool StandardInputFile::read(std::uint64_t limit) {
  fd_ = ::memfd_create("velmoor-message", MFD_CLOEXEC);
  // Packed into an envelope, it is restored with these bits: the user's own, private.
  if (fd_ >= 0) ::fchmod(fd_, 0600);
  // fchmod is skipped when creation failed, so errno still holds the reason.
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  std::array<std::uint8_t, 1 << 16> chunk;
  // Each read asks for no more than is left: with a limit of 100000 the first asks for 65536 bytes
  // and, if that is filled, the next for 34464.
  for (std::uint64_t left = limit; left > 0;) {
    const ssize_t n =
        ::read(STDIN_FILENO, chunk.data(), std::min<std::uint64_t>(chunk.size(), left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::string("standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (!writeAll(fd_, std::span(chunk).first(static_cast<std::size_t>(n)))) {
      error_ = std::strerror(errno);
      return false;
    }
    left -= static_cast<std::uint64_t>(n);
    read_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::filesystem::path StandardInputFile::path() const {
  // Opening this path gives a new file offset at the start, so the copy needs no rewinding. It
  // works only after read() has made the file and while this object keeps it open.
  return "/proc/self/fd/" + std::to_string(fd_);
}

bool StandardOutputSink::take(std::span<const std::uint8_t> file,
                              const runs::ExtractedFileFacts& facts) {
  if (!writeAll(STDOUT_FILENO, file)) {
    error_ = std::string("standard output: ") + std::strerror(errno);
    return false;
  }
  // The summary goes to standard error, so standard output holds the file's bytes and nothing
  // else.
  if (quiet_) return true;
  if (facts.fromEnvelope)
    std::cerr << "file: "
              << (facts.memberName.empty() ? std::string("(no name)")
                                           : std::string(facts.memberName));
  else
    std::cerr << "stored extension: "
              << (facts.storedExtension.empty() ? std::string("(none)")
                                                : "." + std::string(facts.storedExtension));
  std::cerr << ", " << file.size() << " bytes written\n";
  return true;
}

}  // namespace velmoor::cli
