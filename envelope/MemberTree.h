// SPDX-License-Identifier: GPL-3.0-or-later
// An archive's members as a tree of names, each folder once whatever order the archive names
// them in, so that a restore opens every folder once instead of walking each member's path again.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "envelope/EnvelopeTypes.h"

namespace velmoor::envelope {

// How many folders deep a member may lie beneath the folder restored into.
inline constexpr std::size_t kMaxFolderDepth = 64;

class MemberTree {
 public:
  struct Node {
    std::string part;  // the name within its parent; empty for the root
    std::size_t parent = 0;
    bool folder = true;
    std::optional<std::size_t> member;  // the member it is, when it is one (not just a path part)
    std::map<std::string, std::size_t, std::less<>> children;  // by name: a stable order
  };

  MemberTree() : nodes_(1) {}

  // Adds the member numbered `index`. Refused when it lies deeper than kMaxFolderDepth, when a
  // file's name is taken, or when one name is both a file and a folder.
  std::optional<EnvelopeProblem> add(const ArchiveMember& member, std::size_t index);

  static constexpr std::size_t root() { return 0; }
  const Node& node(std::size_t at) const { return nodes_[at]; }
  std::size_t size() const { return nodes_.size(); }
  // The node's name from the root, '/' between its parts.
  std::string nameOf(std::size_t at) const;

 private:
  std::vector<Node> nodes_;
};

}  // namespace velmoor::envelope
