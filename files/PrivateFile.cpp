// SPDX-License-Identifier: GPL-3.0-or-later
// Exclusive creation with owner-only permission bits.
#include "files/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmoor::files {

std::optional<std::string> writeNewPrivateFile(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return path.string() + ": " + std::strerror(errno);
  bool written = ::fchmod(fd, 0600) == 0;  // whatever the umask, never wider
  for (std::size_t at = 0; written && at < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    written = wrote > 0;
    if (written) at += static_cast<std::size_t>(wrote);
  }
  written = written && ::fsync(fd) == 0;
  const int error = errno;
  written = ::close(fd) == 0 && written;
  if (written) return std::nullopt;
  ::unlink(path.c_str());
  return path.string() + ": " + std::strerror(error != 0 ? error : EIO);
}

}  // namespace velmoor::files
