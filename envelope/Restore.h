// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring an archive's members into a folder, all or nothing, and never outside it.
//
// The whole stream is read once to check every member, the limits and the room needed before
// anything is written, and what stands in the folder is checked against every name. The files are
// then unpacked into a private folder inside the target (so that every byte lands on the same file
// system), reach the disk in one sync, and only then does each get its name, without replacing an
// existing file unless asked to. A replaced file is not lost: it is exchanged into the private
// folder, and put back should a later step fail, so that after any failure the folder is as it
// was. The members are placed folder by folder, each folder opened once with O_NOFOLLOW, so that
// a link that appears in the target never leads elsewhere and the time grows with the members.
// A signal while the files are unpacked removes the private folder and the folders the restore
// made; once the names are being placed, signals wait until the restore is complete or undone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "envelope/EnvelopeTypes.h"
#include "envelope/MemberTree.h"

namespace velmoor::envelope {

// Far above any file that fits in a picture, and still below what would take hours to inflate.
inline constexpr std::uint64_t kDefaultMaxUnpackedBytes = std::uint64_t{64} << 30;
// What a listing reads at most.
inline constexpr std::uint64_t kMaxMembers = 1'000'000;
// What a restore makes at most, files and folders together: a tiny envelope may name far more.
inline constexpr std::uint64_t kMaxRestoredMembers = 100'000;

// A file no member may replace, under whatever name (the same device and inode), and why: the
// words follow the member's name in the refusal.
struct ProtectedFile {
  std::filesystem::path path;
  std::string why;
};

struct RestoreOptions {
  bool replaceExisting = false;  // files only: a folder, link or other thing in the way is kept
  std::uint64_t maxUnpackedBytes = kDefaultMaxUnpackedBytes;
  std::vector<std::string> only = {};  // these members alone (isSelected); none: all
  std::vector<ProtectedFile> protectedFiles{};
};

struct RestoreReport {
  std::vector<std::string> names;  // the members restored, in the archive's order
  std::uint64_t bytes = 0;
};

// How many of the names in the way a refusal names; the rest it counts.
inline constexpr std::size_t kNamedClashes = 5;

// "3 names are taken in FOLDER: "a", "b" and "c"": the members whose names are in use, each
// quoted with what is in its way, the first kNamedClashes of them named.
std::string takenNames(const std::vector<std::string>& taken, const std::filesystem::path& folder);

// Restores into `folder`, creating it and any missing folders above it (owner-only until the
// restore is complete, then with the mode the umask gives). Permission bits are restored as
// `mode & ~umask`, never set-user-ID, set-group-ID or sticky; modification times exactly. At most
// kMaxRestoredMembers members, none deeper than kMaxFolderDepth folders. On a refusal or failure
// the folder is left as it was: files it replaced are put back, folders it made are removed.
std::variant<RestoreReport, EnvelopeProblem> restoreArchive(std::span<const std::uint8_t> archive,
                                                            const std::filesystem::path& folder,
                                                            const RestoreOptions& options);

// Why nothing can be restored into `folder`; nothing when it is a folder that can be written, or
// is missing and the nearest existing folder above it can be written. For checks before any work.
std::optional<std::string> restoreFolderProblem(const std::filesystem::path& folder);

}  // namespace velmoor::envelope
