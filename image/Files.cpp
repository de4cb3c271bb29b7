/*
 * Reads a regular file into memory under a size cap, and replaces a file by way of a temporary one
 * beside it. The writer expects open, then write as often as needed, then commit; a step that
 * fails returns false and leaves its reason in error_. Until commit renames the temporary over the
 * target, the target keeps its old contents, and a writer destroyed before that removes its
 * temporary.
 */
#include "image/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace velmoor::image {

namespace {
std::string systemError() { return std::strerror(errno); }
}  // namespace

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path,
                                                       std::uint64_t maxBytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = systemError();
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    error = "file too large";
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    // A signal interrupted the call before any byte arrived, so the same range is requested again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank while reading: keep what is there
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) : target_(std::move(target)) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) discard();
}

bool AtomicFileWriter::open() {
  const std::filesystem::path folder =
      target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  // Same folder as the target, since rename cannot cross file systems: "out/a.png" gives
  // "out/.a.png.XXXXXX", whose X's mkstemp replaces in place.
  std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) {
    error_ = systemError();
    return false;
  }
  temporary_ = pattern;
  // mkstemp creates the file 0600; give it the usual permissions of a new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  return true;
}

bool AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? systemError() : "nothing written";
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::commit() {
  if (fd_ < 0) {
    error_ = "not open";
    return false;
  }
  // Flushed before the rename, or a crash could leave the target's name on incomplete data.
  const bool synced = ::fsync(fd_) == 0;
  const int closed = ::close(fd_);
  // Cleared even if close failed, so that discard does not close a number that may since belong to
  // another file.
  fd_ = -1;
  if (!synced || closed != 0) {
    error_ = systemError();
    discard();
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = systemError();
    discard();
    return false;
  }
  committed_ = true;
  return true;
}

// Resets what it releases, so the destructor's call after a failed commit does nothing.
void AtomicFileWriter::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  AtomicFileWriter writer(path);
  if (!writer.open() || !writer.write(bytes) || !writer.commit()) return writer.error();
  return std::nullopt;
}

}  // namespace velmoor::image
