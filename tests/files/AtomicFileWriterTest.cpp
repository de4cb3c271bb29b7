// The atomic writer: nothing visible before commit, and an existing file replaced only where the
// policy allows it, decided when the file is put in place.
#include <gtest/gtest.h>

#include "files/AtomicFileWriter.h"
#include "support/TempFolder.h"

namespace velmoor::files {
namespace {

using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w', '!'};

TEST(AtomicFileWriter, NothingIsVisibleBeforeCommitAndNothingIsLeftAfterADiscard) {
  TempFolder folder;
  {
    AtomicFileWriter writer(folder / "out");
    ASSERT_TRUE(writer.open()) << writer.error();
    ASSERT_TRUE(writer.write(kNew));
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
  }
  EXPECT_TRUE(folder.entries().empty());

  AtomicFileWriter writer(folder / "out", ReplacePolicy::KeepExisting);
  ASSERT_TRUE(writer.open() && writer.write(kNew) && writer.commit()) << writer.error();
  EXPECT_EQ(readBytes(folder / "out"), kNew);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out"});
}

TEST(AtomicFileWriter, ReplacesAnExistingFileOnlyWhenAllowed) {
  TempFolder folder;
  writeBytes(folder / "out", kOld);
  AtomicFileWriter keeping(folder / "out", ReplacePolicy::KeepExisting);
  EXPECT_FALSE(keeping.open());
  EXPECT_TRUE(keeping.keptExisting());
  EXPECT_EQ(keeping.error(), "File exists");

  AtomicFileWriter replacing(folder / "out");
  ASSERT_TRUE(replacing.open() && replacing.write(kNew) && replacing.commit());
  EXPECT_FALSE(replacing.keptExisting());
  EXPECT_EQ(readBytes(folder / "out"), kNew);
}

TEST(AtomicFileWriter, AFileThatAppearsWhileWritingIsKeptWhenReplacingIsNotAllowed) {
  TempFolder folder;
  AtomicFileWriter writer(folder / "out", ReplacePolicy::KeepExisting);
  ASSERT_TRUE(writer.open() && writer.write(kNew));
  writeBytes(folder / "out", kOld);
  EXPECT_FALSE(writer.commit());
  EXPECT_TRUE(writer.keptExisting());
  EXPECT_EQ(readBytes(folder / "out"), kOld);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out"});
}

TEST(AtomicFileWriter, AFolderThatCannotBeWrittenSaysWhy) {
  TempFolder folder;
  AtomicFileWriter writer(folder / "missing" / "out");
  EXPECT_FALSE(writer.open());
  EXPECT_FALSE(writer.keptExisting());
  EXPECT_EQ(writer.error(), "No such file or directory");
}

}  // namespace
}  // namespace velmoor::files
