// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole file or only its first bytes, and the reasons given when that is impossible.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/FileReading.h"
#include "support/TempFolder.h"

namespace velmoor::files {
namespace {

using testing::TempFolder;

// Checks both readers on real files in a temporary folder: the head reader cuts a long file to its
// limit and succeeds, while the whole-file reader refuses one over its limit. Both signal failure
// by an empty result, put the reason in the string passed in, and must give the same reason for
// the same path.
const std::vector<std::uint8_t> kTenBytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(FileReading, TheHeadIsAtMostTheLimitHoweverLongTheFile) {
  TempFolder folder;
  testing::writeBytes(folder / "ten", kTenBytes);
  // The limits fall below, on and above the ten bytes: 4 gives 4, 11 gives 10, and 0 gives an
  // empty head that still counts as success.
  const struct {
    std::uint64_t limit;
    std::size_t expected;
  } cases[] = {{0, 0}, {4, 4}, {10, 10}, {11, 10}, {std::uint64_t{1} << 40, 10}};
  for (const auto& c : cases) {
    std::string error;
    const auto head = readFileHead(folder / "ten", c.limit, error);
    ASSERT_TRUE(head) << c.limit << ": " << error;
    EXPECT_EQ(*head, std::vector<std::uint8_t>(kTenBytes.begin(), kTenBytes.begin() + c.expected))
        << c.limit;
  }
}

TEST(FileReading, WholeFilesAreReadUpToTheirLimitAndNoFurther) {
  TempFolder folder;
  testing::writeBytes(folder / "ten", kTenBytes);
  std::string error;
  const auto whole = readWholeFile(folder / "ten", 10, error);
  ASSERT_TRUE(whole) << error;
  EXPECT_TRUE(std::ranges::equal(*whole, kTenBytes));
  // The limit is inclusive: 10 admits ten bytes, 9 fails instead of returning the first nine.
  EXPECT_FALSE(readWholeFile(folder / "ten", 9, error));
  EXPECT_EQ(error, "file too large");
}

// A pipe nobody writes to or a terminal would block forever: they are refused at once.
TEST(FileReading, WhatCannotBeReadSaysWhy) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  // The link names itself, so following it never reaches a file.
  std::filesystem::create_symlink("loop", folder / "loop");
  const struct {
    std::filesystem::path path;
    std::string reason;
  } cases[] = {{folder / "missing", "No such file or directory"},
               {folder.path(), "is a folder, not a file"},
               {folder / "pipe", "is a named pipe, not a regular file"},
               {"/dev/zero", "is a device, not a regular file"},
               {folder / "loop", "Too many levels of symbolic links"},
               {folder / std::string(256, 'n'), "File name too long"}};
  for (const auto& c : cases) {
    // Separate strings, so that a reason left by one reader cannot pass for the other's.
    std::string head, whole;
    EXPECT_FALSE(readFileHead(c.path, 100, head));
    EXPECT_FALSE(readWholeFile(c.path, 100, whole));
    EXPECT_EQ(head, c.reason) << c.path;
    EXPECT_EQ(whole, c.reason) << c.path;
  }
}

}  // namespace
}  // namespace velmoor::files
