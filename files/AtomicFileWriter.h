// SPDX-License-Identifier: GPL-3.0-or-later
// Crash-safe writes. Every file the program writes goes through here, so what "replace" means is
// decided in one place.
//
// The file is written as an anonymous file in the target's folder (O_TMPFILE), mode 0600: it has
// no name until it is complete and synced, and nothing readable by others exists before it stands
// under its final name, when it takes its final mode. It then gets its name:
//  - keeping an existing file: linkat(), which never replaces, so a file that appeared under the
//    name at any moment before is kept; nothing is ever left behind.
//  - replacing: no system call replaces a name with an anonymous file, so it is linked under a
//    short temporary name (".vm" and six random characters) and at once renamed over the target.
//    Between those two calls a SIGKILL (or a power cut) leaves the complete file under that name,
//    private (0600); any catchable signal removes it. That is the one window.
//    The new file takes the replaced regular file's permission bits, without set-id or sticky
//    bits (and its owner, where the process may set it); a symbolic link at the name is itself
//    replaced, and the new file gets the mode the umask gives. Other hard links to the replaced
//    file keep the old content: only the name is replaced. A name held by anything but a regular
//    file or a link (a device, a pipe, a folder) is refused, when the file is opened and again
//    just before it is put in place.
// Where the file system has no anonymous files, the file is written under such a temporary name
// from the start, mode 0600, which InterruptCleanup removes on a signal, and put in place with
// renameat2(RENAME_NOREPLACE) (or link and unlink) or rename().
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "files/InterruptCleanup.h"

namespace velmoor::files {

// Whether a file already standing under the target name may be replaced.
enum class ReplacePolicy { ReplaceExisting, KeepExisting };

class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path target,
                            ReplacePolicy policy = ReplacePolicy::ReplaceExisting);

  // A new file stays owner-only (0600), whatever the umask: for secrets.
  void keepPrivate() { private_ = true; }
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Examines the target and creates the unnamed file. False (with error()) when the name cannot
  // be used (too long, folder missing or not searchable, a folder, device or pipe under that
  // name), the folder cannot be written, or the target exists and may not be replaced: refused
  // before any work.
  // A dangling symbolic link is an existing name.
  bool open();
  bool write(std::span<const std::uint8_t> bytes);
  // Syncs and puts the file in place. False (with error()) on any failure, and when the target
  // exists by now and may not be replaced.
  bool commit();

  // A path under which the unfinished file can be read back.
  const std::filesystem::path& temporaryPath() const { return readablePath_; }
  const std::string& error() const { return error_; }
  // True when the last failure was an existing target that the policy keeps.
  bool keptExisting() const { return keptExisting_; }

 private:
  // What a replaced file hands on to its replacement.
  struct Ownership {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };

  bool examineTarget();
  bool createUnnamed(const std::filesystem::path& folder);
  bool createNamed(const std::filesystem::path& folder);
  void setFinalOwnership();
  bool stillReplaceable();
  bool linkUnnamed(const std::filesystem::path& name);
  bool putInPlace();
  bool fail(int error);
  void discard();

  std::filesystem::path target_;
  ReplacePolicy policy_;
  bool private_ = false;
  std::optional<Ownership> replaced_;
  int fd_ = -1;
  bool unnamed_ = false;
  std::filesystem::path temporary_;  // the named file's name, when there is one
  RegisteredName registration_;
  std::filesystem::path readablePath_;
  bool committed_ = false;
  bool keptExisting_ = false;
  std::string error_;
};

// Why no file can be written in the folder that would hold `target`; nothing when one can. For
// checks before any work, where the file's full name is not yet known.
std::optional<std::string> folderProblem(const std::filesystem::path& target);

// Convenience: the whole write in one call, replacing an existing file. Returns an error text,
// or nothing on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes);

}  // namespace velmoor::files
