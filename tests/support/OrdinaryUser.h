// SPDX-License-Identifier: GPL-3.0-or-later
// Running the real program as an ordinary user, for tests of what file permissions forbid.
//
// CI runs as root, whom permissions do not stop. There the program runs through util-linux's
// setpriv as the unprivileged user and group 65534 (nobody) with no supplementary groups, in a
// folder given to that user first; the test itself stays root, so that it can lay out files of
// other owners and look at everything afterwards. Run by anyone else, the tests are an ordinary
// user already and the program runs as they do.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace velmoor::testing {

inline constexpr uid_t kOrdinaryUser = 65534;

inline bool runningAsRoot() { return ::geteuid() == 0; }

// Gives `path` and everything beneath it to the ordinary user (when root; else they are ours).
// False when something could not be given.
[[nodiscard]] inline bool giveToOrdinaryUser(const std::filesystem::path& path) {
  if (!runningAsRoot()) return true;
  bool given = ::lchown(path.c_str(), kOrdinaryUser, kOrdinaryUser) == 0;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return given;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    given = ::lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser) == 0 && given;
  return given;
}

// A shell prefix that runs the command after it as the ordinary user, with the umask given.
inline std::string asOrdinaryUser(const std::string& umask = "022") {
  std::string prefix = "umask " + umask + "; ";
  if (runningAsRoot())
    prefix += "setpriv --reuid=" + std::to_string(kOrdinaryUser) +
              " --regid=" + std::to_string(kOrdinaryUser) + " --clear-groups ";
  return prefix;
}

}  // namespace velmoor::testing
