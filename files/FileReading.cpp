// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/FileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmoor::files {

std::string notRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "not a regular file";
}

namespace {

// An open regular file, closed when it goes. Opened without blocking, so that a named pipe or a
// device is refused at once rather than waited on; a regular file then reads as usual.
class RegularFile {
 public:
  RegularFile(const std::filesystem::path& path, std::string& error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
      error = std::strerror(errno);
      return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
      error = std::strerror(errno);
      close();
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      error = notRegularReason(info.st_mode);
      close();
      return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<std::uint64_t>(info.st_size);
  }
  ~RegularFile() { close(); }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  std::uint64_t size() const { return size_; }

  // Up to `limit` bytes from the start. A file that shrinks while it is read gives what is
  // there; one that grows gives no more than `limit`.
  template <class Bytes>
  std::optional<Bytes> read(std::uint64_t limit, std::string& error) const {
    Bytes bytes(static_cast<std::size_t>(std::min(size_, limit)));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = readSome(bytes.data() + done, bytes.size() - done, error);
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    // Only a file that grew since it was opened has more; the buffer grows for it alone.
    std::uint8_t chunk[4096];
    while (bytes.size() < limit) {
      const std::size_t want = std::min<std::uint64_t>(sizeof chunk, limit - bytes.size());
      const ssize_t n = readSome(chunk, want, error);
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
  }

 private:
  ssize_t readSome(std::uint8_t* into, std::size_t count, std::string& error) const {
    for (;;) {
      const ssize_t n = ::read(fd_, into, count);
      if (n >= 0 || errno != EINTR) {
        if (n < 0) error = std::strerror(errno);
        return n;
      }
    }
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

std::optional<memory::UnfilledBytes> readWholeFile(const std::filesystem::path& path,
                                                   std::uint64_t maxBytes, std::string& error) {
  const RegularFile file(path, error);
  if (!file.isOpen()) return std::nullopt;
  if (file.size() > maxBytes) {
    error = "file too large";
    return std::nullopt;
  }
  return file.read<memory::UnfilledBytes>(maxBytes, error);
}

std::optional<std::vector<std::uint8_t>> readFileHead(const std::filesystem::path& path,
                                                      std::uint64_t limit, std::string& error) {
  const RegularFile file(path, error);
  if (!file.isOpen()) return std::nullopt;
  return file.read<std::vector<std::uint8_t>>(limit, error);
}

}  // namespace velmoor::files
