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

#include "envelope/MemberName.h"
#include "envelope/SecretBytes.h"
#include "envelope/TarArchive.h"
#include "files/FileDescriptor.h"
#include "files/InterruptCleanup.h"
#include "files/RandomName.h"
#include "files/Umask.h"

namespace velmoor::envelope {

using files::FileDescriptor;

namespace {

constexpr std::uint64_t kRoomPerMember = 4096;  // a block for each name, beside its bytes
constexpr mode_t kRestoredBits = 0777;          // never set-user-ID, set-group-ID or sticky
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

EnvelopeProblem writeProblem(const std::string& what) {
  return {ProblemKind::WriteFailed, what + ": " + std::strerror(errno)};
}

FileDescriptor openFolderAt(int parent, const std::string& name) {
  return FileDescriptor(::openat(parent, name.c_str(), kFolderFlags));
}

// An absolute name without "." or ".." parts or a trailing '/', whose parents are its folders.
std::filesystem::path absoluteFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  auto path = std::filesystem::absolute(folder, ignored).lexically_normal();
  return path.has_filename() ? path : path.parent_path();
}

// The folder itself when something stands under its name, or else the nearest that does above
// it, with the parts missing beneath that.
struct NearestExisting {
  std::filesystem::path existing;
  std::vector<std::string> missing;
};

NearestExisting nearestExisting(const std::filesystem::path& absolute) {
  NearestExisting found{absolute, {}};
  struct stat status {};
  while (::stat(found.existing.c_str(), &status) != 0 && errno == ENOENT &&
         found.existing.has_relative_path()) {
    found.missing.insert(found.missing.begin(), found.existing.filename().string());
    found.existing = found.existing.parent_path();
  }
  return found;
}

// The free space where `folder` is or would be created.
std::uint64_t freeSpace(const std::filesystem::path& folder) {
  struct statvfs status {};
  if (::statvfs(nearestExisting(folder).existing.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

class Restorer {
 public:
  Restorer(std::span<const std::uint8_t> archive, std::filesystem::path folder,
           const RestoreOptions& options)
      : archive_(archive),
        folder_(absoluteFolder(folder)),
        options_(options),
        umask_(files::processUmask()) {}
  ~Restorer() {
    if (!finished_) rollBack();
  }

  std::variant<RestoreReport, EnvelopeProblem> run() {
    if (auto failed = checkMembers()) return *failed;
    if (auto failed = checkRoom()) return *failed;
    findProtectedFiles();
    if (auto failed = openTarget()) return *failed;
    if (auto failed = checkTargets()) return *failed;
    if (auto failed = unpackIntoStaging()) return *failed;
    if (::syncfs(staging_.get()) != 0) return writeProblem(folder_.string());
    signalsHeld_.emplace();  // from here on, a signal would cut the exchange of files short
    done_.resize(tree_.size());
    if (auto failed = place(MemberTree::root(), root_.get())) return *failed;
    if (::syncfs(root_.get()) != 0) return writeProblem(folder_.string());
    finishFolders(MemberTree::root(), root_.get());
    removeStaging();
    openUpMadeFolders();
    finished_ = true;
    RestoreReport report;
    for (const ArchiveMember& member : members_) {
      report.names.push_back(member.name);
      report.bytes += member.size;
    }
    return report;
  }

 private:
  // What the restore did to a name in the tree, for putting it back and for the last touches.
  struct Done {
    bool made = false;     // a folder this restore made
    bool placed = false;   // a file this restore put in place
    std::string keptCopy;  // the replaced file's name in the staging folder
  };
  struct ProtectedIdentity {
    dev_t device;
    ino_t inode;
    std::string why;
  };

  // The free space bounds what the headers may declare, so that a stream declaring more is
  // refused at its header rather than inflated first.
  ReadLimits limits() const {
    return {std::min(options_.maxUnpackedBytes, freeSpace(folder_)), kMaxRestoredMembers,
            options_.only};
  }

  EnvelopeProblem taken(std::size_t node, const std::string& what) const {
    return {ProblemKind::TargetExists,
            "\"" + tree_.nameOf(node) + "\" " + what + " in " + folder_.string()};
  }

  // 1. Every member is safe and within the limits, the stream is whole, and no name is used
  //    twice or both as a file and as a folder.
  std::optional<EnvelopeProblem> checkMembers() {
    return readArchive(archive_, limits(),
                       [&](const ArchiveMember& member) -> std::optional<EnvelopeProblem> {
                         if (auto refused = tree_.add(member, members_.size())) return refused;
                         members_.push_back(member);
                         return std::nullopt;
                       },
                       {});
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

  void findProtectedFiles() {
    for (const ProtectedFile& file : options_.protectedFiles) {
      struct stat status {};
      if (!file.path.empty() && ::stat(file.path.c_str(), &status) == 0)
        protected_.push_back({status.st_dev, status.st_ino, file.why});
    }
  }

  std::optional<std::string> protectedReason(const struct stat& status) const {
    for (const ProtectedIdentity& file : protected_)
      if (file.device == status.st_dev && file.inode == status.st_ino) return file.why;
    return std::nullopt;
  }

  // 3. The target folder is open; missing folders on its way are made, owner-only for now.
  std::optional<EnvelopeProblem> openTarget() {
    const NearestExisting found = nearestExisting(folder_);
    FileDescriptor at(::open(found.existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) return writeProblem(found.existing.string());
    std::filesystem::path path = found.existing;
    for (const std::string& part : found.missing) {
      path /= part;
      {
        const files::SignalsHeld held;  // made and registered in one step
        if (::mkdirat(at.get(), part.c_str(), 0700) != 0) return writeProblem(path.string());
        if (madeOutermost_.empty()) madeOutermost_ = path;
        madeRegistration_.hold(path.string(), madeOutermost_.string());
      }
      FileDescriptor inner = openFolderAt(at.get(), part);
      if (!inner.valid()) return writeProblem(path.string());
      madeFolders_.emplace_back(::fcntl(inner.get(), F_DUPFD_CLOEXEC, 0));
      at = std::move(inner);
    }
    root_ = std::move(at);
    return std::nullopt;
  }

  // 4. No member would take a name that is in use, unless files may be replaced, nor replace a
  //    protected file; every folder that gets new names can be written. Every name in the way is
  //    counted, and the first few are named.
  std::optional<EnvelopeProblem> checkTargets() const {
    std::vector<std::string> clashes;
    if (auto failed = checkTargets(MemberTree::root(), root_.get(), clashes)) return failed;
    if (clashes.empty()) return std::nullopt;
    return EnvelopeProblem{ProblemKind::TargetExists, takenNames(clashes, folder_)};
  }

  std::optional<EnvelopeProblem> checkTargets(std::size_t node, int folder,
                                              std::vector<std::string>& clashes) const {
    bool writesHere = false;
    for (const auto& [part, child] : tree_.node(node).children) {
      const std::string quoted = "\"" + tree_.nameOf(child) + "\"";
      struct stat status {};
      if (::fstatat(folder, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return writeProblem(quoted);
        writesHere = true;
        continue;
      }
      if (tree_.node(child).folder) {
        if (!S_ISDIR(status.st_mode)) {
          clashes.push_back(quoted + " (not a folder there)");
          continue;
        }
        const FileDescriptor inner = openFolderAt(folder, part);
        if (!inner.valid()) return writeProblem(quoted);
        if (auto failed = checkTargets(child, inner.get(), clashes)) return failed;
        continue;
      }
      if (const auto why = protectedReason(status)) return taken(child, *why);
      if (!S_ISREG(status.st_mode))
        clashes.push_back(quoted + " (not a file there)");
      else if (!options_.replaceExisting)
        clashes.push_back(quoted);
      else
        writesHere = true;
    }
    if (writesHere && ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
      return writeProblem(node == MemberTree::root() ? folder_.string()
                                                     : (folder_ / tree_.nameOf(node)).string());
    return std::nullopt;
  }

  // 5. Every file is unpacked into a private folder inside the target, named by its number.
  std::optional<EnvelopeProblem> unpackIntoStaging() {
    if (auto failed = makeStaging()) return failed;
    std::size_t number = 0;
    auto failed = readArchive(
        archive_, limits(),
        [&](const ArchiveMember& member) -> std::optional<EnvelopeProblem> {
          if (auto closed = finishStagedFile()) return closed;
          current_ = number++;
          if (member.kind != ArchiveMember::Kind::File) return std::nullopt;
          stagingRegistration_.willMake(current_);
          staged_ =
              FileDescriptor(::openat(staging_.get(), std::to_string(current_).c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
          if (!staged_.valid()) return writeProblem("\"" + member.name + "\"");
          return std::nullopt;
        },
        [&](std::span<const std::uint8_t> data) -> std::optional<EnvelopeProblem> {
          while (!data.empty()) {
            const ssize_t wrote = ::write(staged_.get(), data.data(), data.size());
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return writeProblem("\"" + members_[current_].name + "\"");
            data = data.subspan(static_cast<std::size_t>(wrote));
          }
          return std::nullopt;
        });
    if (failed) return failed;
    return finishStagedFile();
  }

  std::optional<EnvelopeProblem> makeStaging() {
    const files::SignalsHeld held;  // made and registered in one step
    const std::string name = files::randomName(".velmoor-");
    if (::mkdirat(root_.get(), name.c_str(), 0700) != 0) return writeProblem(folder_.string());
    stagingName_ = name;
    stagingRegistration_.hold((folder_ / name).string());
    staging_ = openFolderAt(root_.get(), name);
    if (!staging_.valid()) return writeProblem(folder_.string());
    return std::nullopt;
  }

  // The file just unpacked gets its bits and time; the sync after the last one covers them all.
  std::optional<EnvelopeProblem> finishStagedFile() {
    if (!staged_.valid()) return std::nullopt;
    const ArchiveMember& member = members_[current_];
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(member.modifiedSeconds),
                                static_cast<long>(member.modifiedNanoseconds)}};
    if (::fchmod(staged_.get(), member.permissions & kRestoredBits & ~umask_) != 0 ||
        ::futimens(staged_.get(), times) != 0 || !staged_.close())
      return writeProblem("\"" + member.name + "\"");
    return std::nullopt;
  }

  // 6. Each name is placed, folder by folder: folders made (owner-only for now), files moved.
  std::optional<EnvelopeProblem> place(std::size_t node, int folder) {
    for (const auto& [part, child] : tree_.node(node).children) {
      if (!tree_.node(child).folder) {
        if (auto failed = placeFile(child, folder)) return failed;
        continue;
      }
      FileDescriptor inner = openFolderAt(folder, part);
      if (!inner.valid() && errno == ENOENT && ::mkdirat(folder, part.c_str(), 0700) == 0) {
        done_[child].made = true;
        inner = openFolderAt(folder, part);
      }
      if (!inner.valid()) return writeProblem("\"" + tree_.nameOf(child) + "\"");
      if (auto failed = place(child, inner.get())) return failed;
    }
    return std::nullopt;
  }

  std::optional<EnvelopeProblem> placeFile(std::size_t node, int folder) {
    const std::string staged = std::to_string(*tree_.node(node).member);
    const char* leaf = tree_.node(node).part.c_str();
    if (placeNew(staged.c_str(), folder, leaf)) {
      done_[node].placed = true;
      return std::nullopt;
    }
    if (errno != EEXIST) return writeProblem("\"" + tree_.nameOf(node) + "\"");
    if (!options_.replaceExisting) return taken(node, "appeared meanwhile");
    return replaceFile(node, folder, staged);
  }

  // Never replaces; sets errno when it fails.
  bool placeNew(const char* staged, int folder, const char* leaf) const {
    if (::renameat2(staging_.get(), staged, folder, leaf, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a new link never replaces either.
    if (::linkat(staging_.get(), staged, folder, leaf, 0) != 0) return false;
    ::unlinkat(staging_.get(), staged, 0);
    return true;
  }

  // The file standing under the name goes into the staging folder as the new one takes its
  // place, so that a failure later on can put it back. What stands there is checked again just
  // before: a regular file, and no protected one.
  std::optional<EnvelopeProblem> replaceFile(std::size_t node, int folder,
                                             const std::string& staged) {
    const char* leaf = tree_.node(node).part.c_str();
    struct stat status {};
    if (::fstatat(folder, leaf, &status, AT_SYMLINK_NOFOLLOW) != 0)
      return writeProblem("\"" + tree_.nameOf(node) + "\"");
    if (const auto why = protectedReason(status)) return taken(node, *why);
    if (!S_ISREG(status.st_mode)) return taken(node, "is already something other than a file");
    if (::renameat2(staging_.get(), staged.c_str(), folder, leaf, RENAME_EXCHANGE) == 0) {
      done_[node] = {false, true, staged};
      return std::nullopt;
    }
    if (errno != EINVAL && errno != ENOSYS) return writeProblem("\"" + tree_.nameOf(node) + "\"");
    // No exchange on this file system: the replaced file gets a second name here first.
    const std::string copy = "r" + staged;
    if (::linkat(folder, leaf, staging_.get(), copy.c_str(), 0) != 0)
      return writeProblem("\"" + tree_.nameOf(node) + "\"");
    if (::renameat(staging_.get(), staged.c_str(), folder, leaf) != 0) {
      const EnvelopeProblem failed = writeProblem("\"" + tree_.nameOf(node) + "\"");
      ::unlinkat(staging_.get(), copy.c_str(), 0);
      return failed;
    }
    done_[node] = {false, true, copy};
    return std::nullopt;
  }

  // 7. Folders made for members take the members' bits and times, deepest first, after every
  //    file in them is in place; folders made only on a member's way take the umask's mode.
  void finishFolders(std::size_t node, int folder) const {
    for (const auto& [part, child] : tree_.node(node).children) {
      if (!tree_.node(child).folder) continue;
      const FileDescriptor inner = openFolderAt(folder, part);
      if (!inner.valid()) continue;
      finishFolders(child, inner.get());
      if (!done_[child].made) continue;
      const auto member = tree_.node(child).member;
      ::fchmod(inner.get(),
               (member ? members_[*member].permissions : 0777) & kRestoredBits & ~umask_);
      if (!member) continue;
      const timespec times[2] = {{0, UTIME_OMIT},
                                 {static_cast<time_t>(members_[*member].modifiedSeconds),
                                  static_cast<long>(members_[*member].modifiedNanoseconds)}};
      ::futimens(inner.get(), times);
    }
  }

  // The folders made for the target itself become what mkdir would have made.
  void openUpMadeFolders() {
    for (const FileDescriptor& made : madeFolders_) ::fchmod(made.get(), 0777 & ~umask_);
    madeRegistration_.forget();
  }

  // The staged files that were not placed, and the files that were replaced.
  void removeStaging() {
    if (stagingName_.empty()) return;
    for (std::size_t node = 0; node < tree_.size(); ++node) {
      const auto member = tree_.node(node).member;
      if (tree_.node(node).folder || !member) continue;
      const Done done = node < done_.size() ? done_[node] : Done{};
      if (!done.placed) ::unlinkat(staging_.get(), std::to_string(*member).c_str(), 0);
      if (!done.keptCopy.empty()) ::unlinkat(staging_.get(), done.keptCopy.c_str(), 0);
    }
    staging_.reset();
    ::unlinkat(root_.get(), stagingName_.c_str(), AT_REMOVEDIR);
    stagingRegistration_.forget();
    stagingName_.clear();
  }

  // Whatever this restore put in place goes again, replaced files come back, then the folders
  // it made go, deepest first.
  void undo(std::size_t node, int folder) {
    for (const auto& [part, child] : tree_.node(node).children) {
      const Done& done = done_[child];
      if (tree_.node(child).folder) {
        if (const FileDescriptor inner = openFolderAt(folder, part); inner.valid())
          undo(child, inner.get());
        if (done.made) ::unlinkat(folder, part.c_str(), AT_REMOVEDIR);
      } else if (done.placed && done.keptCopy.empty()) {
        ::unlinkat(folder, part.c_str(), 0);
      } else if (done.placed) {
        ::renameat(staging_.get(), done.keptCopy.c_str(), folder, part.c_str());
      }
    }
  }

  void rollBack() {
    staged_.reset();
    if (!done_.empty() && root_.valid()) undo(MemberTree::root(), root_.get());
    removeStaging();
    root_.reset();
    madeFolders_.clear();
    if (!madeOutermost_.empty())
      for (auto at = folder_; ::rmdir(at.c_str()) == 0 && at != madeOutermost_;)
        at = at.parent_path();
    madeRegistration_.forget();
  }

  // First, so that it goes last: signals wait until the rollback is done.
  std::optional<files::SignalsHeld> signalsHeld_;
  std::span<const std::uint8_t> archive_;
  std::filesystem::path folder_;
  const RestoreOptions& options_;
  mode_t umask_;
  std::vector<ArchiveMember> members_;
  MemberTree tree_;
  std::vector<ProtectedIdentity> protected_;
  std::filesystem::path madeOutermost_;  // the outermost folder made for the target, if any
  std::vector<FileDescriptor> madeFolders_;
  files::RegisteredMadeFolders madeRegistration_;
  FileDescriptor root_;
  std::string stagingName_;
  FileDescriptor staging_;
  files::RegisteredStagingFolder stagingRegistration_;
  FileDescriptor staged_;    // the file being unpacked
  std::size_t current_ = 0;  // the number of the member being unpacked
  std::vector<Done> done_;   // by node, once the names are being placed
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

std::optional<std::string> restoreFolderProblem(const std::filesystem::path& folder) {
  const std::filesystem::path existing = nearestExisting(absoluteFolder(folder)).existing;
  struct stat status {};
  if (::stat(existing.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
  if (::faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return std::strerror(errno);
  return std::nullopt;
}

}  // namespace velmoor::envelope
