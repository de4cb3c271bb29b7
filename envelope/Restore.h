// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring an archive's members into a folder, all or nothing, and never outside it.
//
// The whole stream is read once to check every member and the room needed before anything is
// written. The members are then unpacked into a private folder inside the target (so that every
// byte lands on the same file system), and only when all are complete does each get its name,
// without replacing an existing one unless asked to. Every step walks the target folder one part
// at a time with O_NOFOLLOW, so a link that appears in it never leads elsewhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "envelope/EnvelopeTypes.h"

namespace velmoor::envelope {

// Far above any file that fits in a picture, and still below what would take hours to inflate.
inline constexpr std::uint64_t kDefaultMaxUnpackedBytes = std::uint64_t{64} << 30;
inline constexpr std::uint64_t kMaxMembers = 1'000'000;

struct RestoreOptions {
  bool replaceExisting = false;  // files only: a folder, link or other thing in the way is kept
  std::uint64_t maxUnpackedBytes = kDefaultMaxUnpackedBytes;
  std::vector<std::string> only = {};  // these members alone (isSelected); none: all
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

// Restores into `folder`, creating it when missing. Permission bits are restored without
// set-user-ID and set-group-ID; modification times exactly. On a refusal or failure nothing of
// the archive is left behind (files it replaced stay replaced).
std::variant<RestoreReport, EnvelopeProblem> restoreArchive(std::span<const std::uint8_t> archive,
                                                            const std::filesystem::path& folder,
                                                            const RestoreOptions& options);

}  // namespace velmoor::envelope
