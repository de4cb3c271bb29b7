#include "files/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmoor::files {

namespace {
std::string systemError() { return std::strerror(errno); }
}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, ReplacePolicy policy)
    : target_(std::move(target)), policy_(policy) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) discard();
}

bool AtomicFileWriter::open() {
  if (refuseExistingTarget()) return false;
  const std::filesystem::path folder =
      target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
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
  const bool synced = ::fsync(fd_) == 0;
  const int closed = ::close(fd_);
  fd_ = -1;
  if (!synced || closed != 0) {
    error_ = systemError();
    discard();
    return false;
  }
  if (refuseExistingTarget()) {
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

// The test and the rename are still two steps: a file created between them is replaced.
bool AtomicFileWriter::refuseExistingTarget() {
  std::error_code unknown;  // a name that cannot be examined counts as absent; rename then says why
  if (policy_ == ReplacePolicy::ReplaceExisting || !std::filesystem::exists(target_, unknown))
    return false;
  error_ = std::strerror(EEXIST);
  keptExisting_ = true;
  return true;
}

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

}  // namespace velmoor::files
