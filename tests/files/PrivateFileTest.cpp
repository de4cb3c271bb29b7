// SPDX-License-Identifier: GPL-3.0-or-later
// Private files: owner-only bits whatever the umask, and never over an existing name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "files/PrivateFile.h"
#include "support/TempFolder.h"

namespace velmoor::files {
namespace {

// Clears the umask so that the 0600 bits can come only from the writer, and restores it before an
// assertion can end the test early. The writer returns a reason on failure and nothing on success:
// a second write must fail with 'k' still in place, and a dangling link must fail without its
// target being created.
TEST(PrivateFile, IsOwnerOnlyAndNeverReplacesOrFollows) {
  testing::TempFolder temp;
  const mode_t previous = ::umask(0);
  const auto written = writeNewPrivateFile(temp / "id", std::vector<std::uint8_t>{'k'});
  ::umask(previous);
  ASSERT_FALSE(written) << *written;
  struct stat status {};
  ASSERT_EQ(::stat((temp / "id").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  EXPECT_TRUE(writeNewPrivateFile(temp / "id", std::vector<std::uint8_t>{'x'}));
  std::ifstream in(temp / "id");
  EXPECT_EQ(in.get(), 'k');
  std::filesystem::create_symlink(temp / "elsewhere", temp / "dangling");
  EXPECT_TRUE(writeNewPrivateFile(temp / "dangling", std::vector<std::uint8_t>{'x'}));
  EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere"));
}

}  // namespace
}  // namespace velmoor::files
