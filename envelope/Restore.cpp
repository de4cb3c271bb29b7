// SPDX-License-Identifier: GPL-3.0-or-later
// Checked, staged, all-or-nothing restoring.
#include "envelope/Restore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "envelope/MemberName.h"
#include "envelope/SecretBytes.h"
#include "envelope/TarArchive.h"
#include "files/FileDescriptor.h"
#include "files/RandomName.h"

namespace velmoor::envelope {

using files::FileDescriptor;

namespace {

constexpr std::uint64_t kRoomPerMember = 4096;  // a block for each name, beside its bytes
constexpr mode_t kRestoredBits = 01777;         // never set-user-ID or set-group-ID

EnvelopeProblem writeProblem(const std::string& what) {
  return {ProblemKind::WriteFailed, what + ": " + std::strerror(errno)};
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string name;
  for (std::size_t i = 0; i < count; ++i) name += (i ? "/" : "") + parts[i];
  return name;
}

// Opens the folder made of the first `count` parts beneath `base`, never following a link;
// creates missing parts when `created` is given, noting each one it made.
FileDescriptor openFolderBeneath(int base, const std::vector<std::string>& parts, std::size_t count,
                                 std::vector<std::string>* created) {
  FileDescriptor folder(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i < count && folder.valid(); ++i) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(folder.get(), parts[i].c_str(), kFlags);
    if (next < 0 && errno == ENOENT && created != nullptr) {
      if (::mkdirat(folder.get(), parts[i].c_str(), 0777) == 0)
        created->push_back(joined(parts, i + 1));
      next = ::openat(folder.get(), parts[i].c_str(), kFlags);
    }
    folder = FileDescriptor(next);
  }
  return folder;
}

// What stands under `name` beneath `base` (following no link): its lstat mode, 0 when nothing.
std::optional<mode_t> standing(int base, const std::string& name) {
  const auto parts = nameParts(name);
  const FileDescriptor parent = openFolderBeneath(base, parts, parts.size() - 1, nullptr);
  if (!parent.valid()) {
    if (errno == ENOENT) return mode_t{0};
    return std::nullopt;  // a link or a file where a folder should be
  }
  struct stat status {};
  if (::fstatat(parent.get(), parts.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    return status.st_mode;
  return errno == ENOENT ? std::optional<mode_t>(0) : std::nullopt;
}

// The free space where `folder` is or would be created.
std::uint64_t freeSpace(std::filesystem::path folder) {
  std::error_code error;
  while (!std::filesystem::exists(folder, error) && folder.has_parent_path() &&
         folder.parent_path() != folder)
    folder = folder.parent_path();
  struct statvfs status {};
  if (::statvfs(folder.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

// An absolute name without "." or ".." parts or a trailing '/', whose parents are its folders.
std::filesystem::path absoluteFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  auto path = std::filesystem::absolute(folder, ignored).lexically_normal();
  return path.has_filename() ? path : path.parent_path();
}

class Restorer {
 public:
  Restorer(std::span<const std::uint8_t> archive, std::filesystem::path folder,
           const RestoreOptions& options)
      : archive_(archive), folder_(absoluteFolder(folder)), options_(options) {}
  ~Restorer() { rollBack(); }

  std::variant<RestoreReport, EnvelopeProblem> run() {
    if (auto failed = checkMembers()) return *failed;
    if (auto failed = checkRoom()) return *failed;
    if (auto failed = openTarget()) return *failed;
    if (auto failed = checkTargets()) return *failed;
    if (auto failed = unpackIntoStaging()) return *failed;
    if (auto failed = placeMembers()) return *failed;
    finishFolders();
    removeStaging();
    finished_ = true;
    RestoreReport report;
    for (const ArchiveMember& member : members_) {
      report.names.push_back(member.name);
      report.bytes += member.size;
    }
    return report;
  }

 private:
  // The free space bounds what the headers may declare, so that a stream declaring more is
  // refused at its header rather than inflated first.
  ReadLimits limits() const {
    return {std::min(options_.maxUnpackedBytes, freeSpace(folder_)), kMaxMembers, options_.only};
  }

  // 1. Every member is safe, the stream is whole, and no name is used twice or both as a file
  //    and as a folder.
  std::optional<EnvelopeProblem> checkMembers() {
    std::set<std::string> files;
    std::set<std::string> folders;
    auto failed = readArchive(archive_, limits(),
                              [&](const ArchiveMember& member) -> std::optional<EnvelopeProblem> {
                                const auto parts = nameParts(member.name);
                                for (std::size_t i = 1; i < parts.size(); ++i)
                                  folders.insert(joined(parts, i));
                                if (member.kind == ArchiveMember::Kind::Folder)
                                  folders.insert(member.name);
                                else if (!files.insert(member.name).second)
                                  return EnvelopeProblem{ProblemKind::UnsafeMember,
                                                         "\"" + member.name + "\" appears twice"};
                                members_.push_back(member);
                                return std::nullopt;
                              },
                              {});
    if (failed) return failed;
    for (const std::string& folder : folders)
      if (files.count(folder) != 0)
        return EnvelopeProblem{ProblemKind::UnsafeMember,
                               "\"" + folder + "\" is both a file and a folder"};
    return std::nullopt;
  }

  // 2. The unpacked files fit in the free space.
  std::optional<EnvelopeProblem> checkRoom() const {
    std::uint64_t needed = 0;
    for (const ArchiveMember& member : members_) needed += member.size + kRoomPerMember;
    const std::uint64_t available = freeSpace(folder_);
    if (needed <= available) return std::nullopt;
    return EnvelopeProblem{ProblemKind::UnpackedTooLarge,
                           "the files need " + std::to_string(needed) + " bytes, but only " +
                               std::to_string(available) + " are free in " + folder_.string()};
  }

  // 3. The target folder exists (made now, when it did not) and is open.
  std::optional<EnvelopeProblem> openTarget() {
    std::error_code error;
    for (auto at = folder_; !std::filesystem::exists(at, error) && at.has_relative_path();
         at = at.parent_path())
      madeTarget_ = at;
    if (!std::filesystem::create_directories(folder_, error) && error) {
      errno = error.value();
      return writeProblem(folder_.string());
    }
    root_ = FileDescriptor(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_.valid()) return writeProblem(folder_.string());
    return std::nullopt;
  }

  // 4. No member would take a name that is in use, unless files may be replaced. Every name in
  //    the way is counted, and the first few are named.
  std::optional<EnvelopeProblem> checkTargets() const {
    std::vector<std::string> taken;
    for (const ArchiveMember& member : members_) {
      const auto mode = standing(root_.get(), member.name);
      const bool isFile = member.kind == ArchiveMember::Kind::File;
      std::string what;
      if (!mode)
        what = " (a file or link stands in its way)";
      else if (*mode == 0 || (isFile && S_ISREG(*mode) && options_.replaceExisting) ||
               (!isFile && S_ISDIR(*mode)))
        continue;
      else if (isFile && !S_ISREG(*mode))
        what = " (not a file there)";
      else if (!isFile)
        what = " (not a folder there)";
      taken.push_back("\"" + member.name + "\"" + what);
    }
    if (taken.empty()) return std::nullopt;
    return EnvelopeProblem{ProblemKind::TargetExists, takenNames(taken, folder_)};
  }

  // 5. Every member is unpacked into a private folder inside the target.
  std::optional<EnvelopeProblem> unpackIntoStaging() {
    if (auto failed = makeStaging()) return failed;
    auto failed = readArchive(
        archive_, limits(),
        [&](const ArchiveMember& member) -> std::optional<EnvelopeProblem> {
          if (auto closed = finishStagedFile()) return closed;
          const auto parts = nameParts(member.name);
          const bool isFile = member.kind == ArchiveMember::Kind::File;
          std::vector<std::string> made;
          FileDescriptor parent = openFolderBeneath(
              staging_.get(), parts, isFile ? parts.size() - 1 : parts.size(), &made);
          if (!parent.valid()) return writeProblem("\"" + member.name + "\"");
          if (!isFile) return std::nullopt;
          current_ =
              FileDescriptor(::openat(parent.get(), parts.back().c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
          currentMember_ = member;
          if (!current_.valid()) return writeProblem("\"" + member.name + "\"");
          return std::nullopt;
        },
        [&](std::span<const std::uint8_t> data) -> std::optional<EnvelopeProblem> {
          while (!data.empty()) {
            const ssize_t wrote = ::write(current_.get(), data.data(), data.size());
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return writeProblem("\"" + currentMember_.name + "\"");
            data = data.subspan(static_cast<std::size_t>(wrote));
          }
          return std::nullopt;
        });
    if (failed) return failed;
    return finishStagedFile();
  }

  std::optional<EnvelopeProblem> makeStaging() {
    stagingName_ = files::randomName(".velmoor-");
    if (::mkdirat(root_.get(), stagingName_.c_str(), 0700) != 0) {
      stagingName_.clear();
      return writeProblem(folder_.string());
    }
    staging_ = FileDescriptor(::openat(root_.get(), stagingName_.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staging_.valid()) return writeProblem(folder_.string());
    return std::nullopt;
  }

  // The file just unpacked gets its bits and time, and reaches the disk before it is named.
  std::optional<EnvelopeProblem> finishStagedFile() {
    if (!current_.valid()) return std::nullopt;
    const ArchiveMember& member = currentMember_;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(member.modifiedSeconds),
                                static_cast<long>(member.modifiedNanoseconds)}};
    if (::fchmod(current_.get(), member.permissions & kRestoredBits) != 0 ||
        ::futimens(current_.get(), times) != 0 || ::fsync(current_.get()) != 0 || !current_.close())
      return writeProblem("\"" + member.name + "\"");
    return std::nullopt;
  }

  // 6. Each member gets its name in the target; files are moved, folders made.
  std::optional<EnvelopeProblem> placeMembers() {
    for (const ArchiveMember& member : members_) {
      const auto parts = nameParts(member.name);
      if (member.kind == ArchiveMember::Kind::Folder) {
        if (!openFolderBeneath(root_.get(), parts, parts.size(), &madeFolders_).valid())
          return writeProblem("\"" + member.name + "\"");
        continue;
      }
      const FileDescriptor from =
          openFolderBeneath(staging_.get(), parts, parts.size() - 1, nullptr);
      const FileDescriptor to =
          openFolderBeneath(root_.get(), parts, parts.size() - 1, &madeFolders_);
      if (!from.valid() || !to.valid()) return writeProblem("\"" + member.name + "\"");
      if (auto failed = move(from.get(), to.get(), parts.back(), member.name)) return failed;
      placed_.push_back(member.name);
    }
    return std::nullopt;
  }

  std::optional<EnvelopeProblem> move(int from, int to, const std::string& leaf,
                                      const std::string& name) {
    const char* n = leaf.c_str();
    if (options_.replaceExisting) {
      if (::renameat(from, n, to, n) == 0) return std::nullopt;
    } else if (::renameat2(from, n, to, n, RENAME_NOREPLACE) == 0) {
      return std::nullopt;
    } else if (errno == EINVAL || errno == ENOSYS) {
      // A file system without RENAME_NOREPLACE: a new link never replaces either.
      if (::linkat(from, n, to, n, 0) == 0) {
        ::unlinkat(from, n, 0);
        return std::nullopt;
      }
    }
    if (errno == EEXIST)
      return EnvelopeProblem{ProblemKind::TargetExists,
                             "\"" + name + "\" appeared in " + folder_.string() + " meanwhile"};
    return writeProblem("\"" + name + "\"");
  }

  // 7. Folders made for members take the members' bits and times, deepest first, after every
  //    file in them is in place.
  void finishFolders() {
    std::vector<const ArchiveMember*> folders;
    for (const ArchiveMember& member : members_)
      if (member.kind == ArchiveMember::Kind::Folder &&
          std::find(madeFolders_.begin(), madeFolders_.end(), member.name) != madeFolders_.end())
        folders.push_back(&member);
    std::sort(folders.begin(), folders.end(),
              [](const auto* a, const auto* b) { return a->name.size() > b->name.size(); });
    for (const ArchiveMember* member : folders) {
      const auto parts = nameParts(member->name);
      const FileDescriptor folder = openFolderBeneath(root_.get(), parts, parts.size(), nullptr);
      const timespec times[2] = {{0, UTIME_OMIT},
                                 {static_cast<time_t>(member->modifiedSeconds),
                                  static_cast<long>(member->modifiedNanoseconds)}};
      ::fchmod(folder.get(), member->permissions & kRestoredBits);
      ::futimens(folder.get(), times);
    }
  }

  void removeStaging() {
    if (stagingName_.empty()) return;
    staging_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_ / stagingName_, ignored);
    stagingName_.clear();
  }

  // Whatever this run put in place goes again: files, then folders it made, deepest first.
  void rollBack() {
    if (finished_) return;
    current_.reset();
    removeStaging();
    if (root_.valid()) {
      for (const std::string& name : placed_) {
        const auto parts = nameParts(name);
        const FileDescriptor parent =
            openFolderBeneath(root_.get(), parts, parts.size() - 1, nullptr);
        if (parent.valid()) ::unlinkat(parent.get(), parts.back().c_str(), 0);
      }
      std::sort(madeFolders_.begin(), madeFolders_.end(),
                [](const auto& a, const auto& b) { return a.size() > b.size(); });
      for (const std::string& name : madeFolders_)
        ::unlinkat(root_.get(), name.c_str(), AT_REMOVEDIR);
    }
    root_.reset();
    std::error_code ignored;
    if (!madeTarget_.empty())
      for (auto at = folder_; std::filesystem::remove(at, ignored) && at != madeTarget_;)
        at = at.parent_path();
  }

  std::span<const std::uint8_t> archive_;
  std::filesystem::path folder_;
  RestoreOptions options_;
  std::vector<ArchiveMember> members_;
  std::filesystem::path madeTarget_;  // the outermost folder made for the target, if any
  FileDescriptor root_;
  std::string stagingName_;
  FileDescriptor staging_;
  FileDescriptor current_;
  ArchiveMember currentMember_;  // the file being unpacked
  std::vector<std::string> madeFolders_;
  std::vector<std::string> placed_;
  bool finished_ = false;
};

}  // namespace

std::string takenNames(const std::vector<std::string>& taken, const std::filesystem::path& folder) {
  std::string names;
  const std::size_t shown = std::min(taken.size(), kNamedClashes);
  for (std::size_t i = 0; i < shown; ++i)
    names += (i == 0 ? "" : i + 1 == shown && shown == taken.size() ? " and " : ", ") + taken[i];
  if (shown < taken.size()) names += " and " + std::to_string(taken.size() - shown) + " more";
  return std::to_string(taken.size()) + (taken.size() == 1 ? " name is" : " names are") +
         " taken in " + folder.string() + ": " + names;
}

std::variant<RestoreReport, EnvelopeProblem> restoreArchive(std::span<const std::uint8_t> archive,
                                                            const std::filesystem::path& folder,
                                                            const RestoreOptions& options) {
  requireSodium();
  return Restorer(archive, folder, options).run();
}

}  // namespace velmoor::envelope
