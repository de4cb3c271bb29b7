// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/FileReading.h"
#include "files/RandomName.h"
#include "files/Umask.h"

namespace velmoor::files {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

std::filesystem::path temporaryNameIn(const std::filesystem::path& folder, int attempt) {
  return folder / randomName(".vm", static_cast<unsigned>(attempt));
}

mode_t newFileMode() { return 0666 & ~processUmask(); }

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, ReplacePolicy policy)
    : target_(std::move(target)), policy_(policy) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) discard();
}

bool AtomicFileWriter::fail(int error) {
  error_ = std::strerror(error);
  return false;
}

bool AtomicFileWriter::examineTarget() {
  keptExisting_ = false;
  replaced_.reset();
  struct stat existing {};
  if (::lstat(target_.c_str(), &existing) != 0) return errno == ENOENT || fail(errno);
  if (policy_ == ReplacePolicy::KeepExisting) {
    keptExisting_ = true;
    return fail(EEXIST);
  }
  // A link at the name is replaced by the new file, which takes nothing from whatever the link
  // points to: that file may belong to someone else, or carry set-id bits.
  if (S_ISLNK(existing.st_mode)) return true;
  if (S_ISDIR(existing.st_mode)) return fail(EISDIR);
  // A device or a pipe is never replaced by a file: as root that would remove /dev/null.
  if (!S_ISREG(existing.st_mode)) {
    error_ = notRegularReason(existing.st_mode);
    return false;
  }
  // Set-id and sticky bits are never handed on to content from a picture.
  replaced_ =
      Ownership{static_cast<mode_t>(existing.st_mode & 0777), existing.st_uid, existing.st_gid};
  return true;
}

bool AtomicFileWriter::open() {
  discard();
  if (!examineTarget()) return false;
  const std::filesystem::path folder = folderOf(target_);
  if (createUnnamed(folder)) return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
  return createNamed(folder) || fail(errno);
}

bool AtomicFileWriter::createUnnamed(const std::filesystem::path& folder) {
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  readablePath_ = "/proc/self/fd/" + std::to_string(fd_);
  if (::access(readablePath_.c_str(), R_OK) != 0) {
    // Without /proc it could be neither read back nor, unprivileged, linked.
    ::close(fd_);
    fd_ = -1;
    readablePath_.clear();
    errno = EOPNOTSUPP;
    return false;
  }
  unnamed_ = true;
  return true;
}

bool AtomicFileWriter::createNamed(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = temporaryNameIn(folder, attempt);
    const SignalsHeld held;
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      temporary_ = name;
      readablePath_ = name;
      registration_.hold(name.string());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) {
    error_ = "not open";
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file stays private (0600) until it stands under its final name, so that a kill between
// naming and renaming leaves nothing that others can read.
void AtomicFileWriter::setFinalOwnership() {
  if (replaced_) {
    // Owner first, then the mode: the mode is all the permission the file gets, whoever owns it.
    if (::fchown(fd_, replaced_->owner, replaced_->group) != 0) {
      // Not allowed to give the file away: its group, where allowed, is all that is kept.
      [[maybe_unused]] const int groupKept =
          ::fchown(fd_, static_cast<uid_t>(-1), replaced_->group);
    }
    ::fchmod(fd_, replaced_->mode);
  } else {
    ::fchmod(fd_, private_ ? mode_t{0600} : newFileMode());
  }
}

bool AtomicFileWriter::commit() {
  if (fd_ < 0) {
    error_ = "not open";
    return false;
  }
  if (::fsync(fd_) != 0) {
    const int error = errno;
    discard();
    return fail(error);
  }
  if (!stillReplaceable() || !putInPlace()) {
    const int error = errno;
    discard();
    if (error == EEXIST && policy_ == ReplacePolicy::KeepExisting) keptExisting_ = true;
    return error_.empty() ? fail(error) : false;
  }
  setFinalOwnership();
  ::close(fd_);
  fd_ = -1;
  registration_.forget();
  committed_ = true;
  syncFolder(folderOf(target_));
  return true;
}

// What stands under the name now may have changed since open(): a device or a pipe that
// appeared meanwhile is refused here. One made in the instant between this look and the rename
// would still be replaced, as no system call renames only over a regular file; making it takes
// write permission on the folder, which can replace the name anyway. Sets errno or error_ when it
// fails.
bool AtomicFileWriter::stillReplaceable() {
  error_.clear();
  if (policy_ == ReplacePolicy::KeepExisting) return true;  // putInPlace never replaces then
  struct stat existing {};
  if (::lstat(target_.c_str(), &existing) != 0) return true;
  if (S_ISLNK(existing.st_mode) || S_ISREG(existing.st_mode)) return true;
  if (S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    return false;
  }
  error_ = notRegularReason(existing.st_mode);
  return false;
}

bool AtomicFileWriter::linkUnnamed(const std::filesystem::path& name) {
  return ::linkat(AT_FDCWD, readablePath_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Sets errno when it fails.
bool AtomicFileWriter::putInPlace() {
  const bool keep = policy_ == ReplacePolicy::KeepExisting;
  if (unnamed_) {
    if (keep) return linkUnnamed(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path name = temporaryNameIn(folderOf(target_), attempt);
      const SignalsHeld held;
      if (!linkUnnamed(name)) {
        if (errno == EEXIST) continue;
        return false;
      }
      temporary_ = name;
      registration_.hold(name.string());
      return ::rename(name.c_str(), target_.c_str()) == 0;
    }
    errno = EEXIST;
    return false;
  }
  if (!keep) return ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // No renameat2 here: link() never replaces either.
  if (::link(temporary_.c_str(), target_.c_str()) != 0) return false;
  ::unlink(temporary_.c_str());
  return true;
}

void AtomicFileWriter::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  registration_.forget();
  temporary_.clear();
  readablePath_.clear();
  unnamed_ = false;
}

std::optional<std::string> folderProblem(const std::filesystem::path& target) {
  const std::filesystem::path folder = folderOf(target);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::strerror(errno);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return std::nullopt;
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  AtomicFileWriter writer(path);
  if (!writer.open() || !writer.write(bytes) || !writer.commit()) return writer.error();
  return std::nullopt;
}

}  // namespace velmoor::files
