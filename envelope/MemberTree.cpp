// SPDX-License-Identifier: GPL-3.0-or-later
#include "envelope/MemberTree.h"

#include "envelope/MemberName.h"

namespace velmoor::envelope {

// Walks down from the root, making the nodes that are missing. A clash can only be met on nodes
// that already stood there, before this call has made one, so a refused member leaves the tree as
// it was.
std::optional<EnvelopeProblem> MemberTree::add(const ArchiveMember& member, std::size_t index) {
  const auto parts = nameParts(member.name);
  const bool isFile = member.kind == ArchiveMember::Kind::File;
  // The last part is the member itself, so 65 parts are accepted and 66 refused.
  if (parts.size() - 1 > kMaxFolderDepth)
    return EnvelopeProblem{ProblemKind::UnpackedTooLarge,
                           "\"" + member.name + "\" lies " + std::to_string(parts.size() - 1) +
                               " folders deep; a restore goes " + std::to_string(kMaxFolderDepth) +
                               " deep at most"};
  std::size_t at = root();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool fileHere = isFile && i + 1 == parts.size();
    const auto found = nodes_[at].children.find(parts[i]);
    if (found == nodes_[at].children.end()) {
      const std::size_t child = nodes_.size();
      // Nodes refer to each other by index, which stays valid when push_back moves them in memory.
      nodes_[at].children.emplace(parts[i], child);
      nodes_.push_back({parts[i], at, !fileHere, std::nullopt, {}});
      at = child;
      continue;
    }
    at = found->second;
    // A folder may be met again, on a path or as a member; a file may not.
    if (!nodes_[at].folder || fileHere)
      return EnvelopeProblem{
          ProblemKind::UnsafeMember,
          "\"" + nameOf(at) + "\" " +
              (!nodes_[at].folder && fileHere ? "appears twice" : "is both a file and a folder")};
  }
  // A folder first made as part of "a/b" gets its number when "a" itself comes; a repeated folder
  // keeps the last one.
  nodes_[at].member = index;
  return std::nullopt;
}

std::string MemberTree::nameOf(std::size_t at) const {
  std::string name;
  // Climbs by parent, putting each part in front; the root gives an empty name.
  for (; at != root(); at = nodes_[at].parent)
    name = nodes_[at].part + (name.empty() ? "" : "/") + name;
  return name;
}

}  // namespace velmoor::envelope
