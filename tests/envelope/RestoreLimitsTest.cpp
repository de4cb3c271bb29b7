// SPDX-License-Identifier: GPL-3.0-or-later
// The limits a restore keeps, so that a tiny envelope cannot cost minutes: how deep a member may
// lie and how many members there may be, each refused with its reason before anything is
// written.
#include <gtest/gtest.h>

#include "envelope/EnvelopeFixtures.h"
#include "envelope/Restore.h"

namespace velmoor::envelope {
namespace {

using velmoor::testing::TempFolder;

std::string folders(std::size_t depth) {
  std::string name;
  for (std::size_t i = 0; i < depth; ++i) name += "d/";
  return name;
}

// A file whose name is too long for a plain tar header: a pax header gives it.
std::vector<std::uint8_t> longNamedFile(const std::string& name, const std::string& content) {
  std::string record = " path=" + name + "\n";
  record = std::to_string(record.size() + 3) + record;  // three digits for these names
  auto bytes = testing::tarHeader("PaxHeaders/long", 'x', record.size());
  bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.resize((bytes.size() + 511) / 512 * 512, 0);
  testing::append(bytes, testing::tarFile("short", content));
  return bytes;
}

TEST(RestoreLimits, AMemberDeeperThanTheLimitIsRefusedBeforeAnyWork) {
  struct Case {
    std::size_t depth;
    bool restored;
  };
  for (const Case& c : {Case{kMaxFolderDepth, true}, Case{kMaxFolderDepth + 1, false}}) {
    SCOPED_TRACE(c.depth);
    TempFolder temp;
    const auto archive = testing::zstdCompressed(longNamedFile(folders(c.depth) + "f", "x"));
    const auto restored = restoreArchive(archive, temp / "out", {});
    if (c.restored) {
      EXPECT_TRUE(std::holds_alternative<RestoreReport>(restored));
      EXPECT_EQ(testing::readBytes(temp / "out" / (folders(c.depth) + "f")),
                std::vector<std::uint8_t>{'x'});
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<EnvelopeProblem>(restored));
    const auto& problem = std::get<EnvelopeProblem>(restored);
    EXPECT_EQ(problem.kind, ProblemKind::UnpackedTooLarge);
    EXPECT_NE(problem.reason.find("65 folders deep"), std::string::npos) << problem.reason;
    EXPECT_TRUE(temp.entries().empty());
  }
}

TEST(RestoreLimits, MoreMembersThanTheLimitAreRefusedBeforeAnyWork) {
  std::vector<std::uint8_t> tar;
  for (std::uint64_t i = 0; i <= kMaxRestoredMembers; ++i)
    testing::append(tar, testing::tarHeader("f" + std::to_string(i), '0', 0));
  TempFolder temp;
  const auto restored = restoreArchive(testing::zstdCompressed(tar), temp / "out", {});
  ASSERT_TRUE(std::holds_alternative<EnvelopeProblem>(restored));
  const auto& problem = std::get<EnvelopeProblem>(restored);
  EXPECT_EQ(problem.kind, ProblemKind::UnpackedTooLarge);
  EXPECT_NE(problem.reason.find("more than 100000 files and folders"), std::string::npos)
      << problem.reason;
  EXPECT_TRUE(temp.entries().empty());
}

}  // namespace
}  // namespace velmoor::envelope
