// SPDX-License-Identifier: GPL-3.0-or-later
// The atomic writer: nothing visible before commit, and an existing file replaced only where the
// policy allows it, decided when the file is put in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "files/AtomicFileWriter.h"
#include "support/TempFolder.h"

namespace velmoor::files {
namespace {

using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// Checks a writer that collects content in a temporary file and puts it under its name on commit.
// The calls go open, write, commit, each reporting success, with error and keptExisting telling
// why one failed; writeFileAtomically does it all in one call and returns something only on
// failure. The tests look at the folder between and after these steps, at modes under a known
// umask, and at names that open has to refuse.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};
// One byte longer than kOld, so content left over from either file would show.
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w', '!'};

TEST(AtomicFileWriter, NothingIsVisibleBeforeCommitAndNothingIsLeftAfterADiscard) {
  TempFolder folder;
  {
    // The inner scope destroys the writer without a commit, which must also remove its temporary
    // file.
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
  // The existing file is already noticed at open, before any content has been written.
  EXPECT_FALSE(keeping.open());
  EXPECT_TRUE(keeping.keptExisting());
  EXPECT_EQ(keeping.error(), "File exists");

  // Without a policy argument the writer replaces what is there.
  AtomicFileWriter replacing(folder / "out");
  ASSERT_TRUE(replacing.open() && replacing.write(kNew) && replacing.commit());
  EXPECT_FALSE(replacing.keptExisting());
  EXPECT_EQ(readBytes(folder / "out"), kNew);
}

TEST(AtomicFileWriter, AFileThatAppearsWhileWritingIsKeptWhenReplacingIsNotAllowed) {
  TempFolder folder;
  AtomicFileWriter writer(folder / "out", ReplacePolicy::KeepExisting);
  ASSERT_TRUE(writer.open() && writer.write(kNew));
  // The name was free at open, so the check made there has passed. Only commit can still notice
  // this file, and it must not overwrite it.
  writeBytes(folder / "out", kOld);
  EXPECT_FALSE(writer.commit());
  EXPECT_TRUE(writer.keptExisting());
  EXPECT_EQ(readBytes(folder / "out"), kOld);
  // The temporary file is gone after the failed commit, although the writer still exists.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out"});
}

TEST(AtomicFileWriter, AFolderThatCannotBeWrittenSaysWhy) {
  TempFolder folder;
  AtomicFileWriter writer(folder / "missing" / "out");
  EXPECT_FALSE(writer.open());
  // Tells a real failure from a refusal to replace an existing file.
  EXPECT_FALSE(writer.keptExisting());
  EXPECT_EQ(writer.error(), "No such file or directory");
}

TEST(AtomicFileWriter, AReplacementKeepsThePermissionsAndLeavesOtherLinksTheOldContent) {
  TempFolder folder;
  writeBytes(folder / "out", kOld);
  ASSERT_EQ(::chmod((folder / "out").c_str(), 0600), 0);
  // Both names now share one file. Replacing must put a new file under "out" rather than write
  // into the shared one, or "other" would change too.
  ASSERT_EQ(::link((folder / "out").c_str(), (folder / "other").c_str()), 0);
  ASSERT_FALSE(writeFileAtomically(folder / "out", kNew));
  struct stat written {};
  ASSERT_EQ(::stat((folder / "out").c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0600u);
  EXPECT_EQ(readBytes(folder / "out"), kNew);
  EXPECT_EQ(readBytes(folder / "other"), kOld);
}

TEST(AtomicFileWriter, ANewFileGetsTheUsualModeAndNoTemporaryNameIsLeft) {
  TempFolder folder;
  // The umask decides the mode of a new file: 0666 without the bits of 022 is 0644. It belongs to
  // the whole process, so the old value is put back right after the write.
  const mode_t mask = ::umask(022);
  ASSERT_FALSE(writeFileAtomically(folder / "out", kNew));
  ::umask(mask);
  struct stat written {};
  ASSERT_EQ(::stat((folder / "out").c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0644u);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"out"});
}

// Whatever a link at the name points to is not the file being replaced: the link itself is
// replaced, and nothing of its target (owner, mode, set-id bits) passes to the new file.
TEST(AtomicFileWriter, ALinkAtTheNameIsReplacedAndItsTargetLendsNothing) {
  TempFolder folder;
  writeBytes(folder / "theirs", kOld);
  ASSERT_EQ(::chmod((folder / "theirs").c_str(), 04777), 0);
  std::filesystem::create_symlink("theirs", folder / "out");
  // With this umask a new file gets 0600, which cannot be mistaken for a mode taken from the
  // target's 04777.
  const mode_t mask = ::umask(077);
  ASSERT_FALSE(writeFileAtomically(folder / "out", kNew));
  ::umask(mask);
  struct stat written {};
  // lstat looks at the name itself; stat would follow a link that was still there and report on
  // its target.
  ASSERT_EQ(::lstat((folder / "out").c_str(), &written), 0);
  EXPECT_TRUE(S_ISREG(written.st_mode));
  EXPECT_EQ(written.st_mode & 07777, 0600u);
  EXPECT_EQ(readBytes(folder / "theirs"), kOld);
}

TEST(AtomicFileWriter, SetIdAndStickyBitsOfAReplacedFileAreNotHandedOn) {
  TempFolder folder;
  writeBytes(folder / "out", kOld);
  // 07755 is 0755 plus the set-user-ID, set-group-ID and sticky bits; only the ordinary
  // permissions may pass to the new file.
  ASSERT_EQ(::chmod((folder / "out").c_str(), 07755), 0);
  ASSERT_FALSE(writeFileAtomically(folder / "out", kNew));
  struct stat written {};
  ASSERT_EQ(::stat((folder / "out").c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0755u);
}

// Until it stands under its name the file is private, whatever mode it is to get.
TEST(AtomicFileWriter, TheUnfinishedFileIsPrivate) {
  TempFolder folder;
  // With an empty umask nothing is masked out, so a mode of 0600 must come from the writer itself.
  const mode_t mask = ::umask(0);
  AtomicFileWriter writer(folder / "out");
  ASSERT_TRUE(writer.open() && writer.write(kNew));
  ::umask(mask);
  struct stat unfinished {};
  ASSERT_EQ(::stat(writer.temporaryPath().c_str(), &unfinished), 0);
  EXPECT_EQ(unfinished.st_mode & 0777, 0600u);
}

// Names the writer cannot use are refused when it opens, before any work, with the reason.
TEST(AtomicFileWriter, NamesThatCannotBeUsedAreRefusedAtOnceWithTheReason) {
  TempFolder folder;
  // The target does not exist, so a check that follows the link would take the name for free; the
  // link itself must count as an existing entry.
  std::filesystem::create_symlink("nowhere", folder / "dangling");
  std::filesystem::create_symlink("loop", folder / "loop");
  std::filesystem::create_directory(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0666), 0);
  struct Case {
    std::filesystem::path target;
    ReplacePolicy policy;
    std::string reason;
  };
  // The folder, the pipe and the device are tried with replacing allowed, so it is their kind that
  // is refused and not the policy. The name of 256 characters is one over the usual Linux limit of
  // 255.
  std::vector<Case> cases = {
      {folder / "dangling", ReplacePolicy::KeepExisting, "File exists"},
      {folder / "loop" / "out", ReplacePolicy::KeepExisting, "Too many levels of symbolic links"},
      {folder / std::string(256, 'n'), ReplacePolicy::KeepExisting, "File name too long"},
      {folder / "folder", ReplacePolicy::ReplaceExisting, "Is a directory"},
      {folder / "pipe", ReplacePolicy::ReplaceExisting, "is a named pipe, not a regular file"},
  };
  // Only root may make a device node; the writer refuses it the same way.
  if (::mknod((folder / "device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
    cases.push_back(
        {folder / "device", ReplacePolicy::ReplaceExisting, "is a device, not a regular file"});
  for (const Case& c : cases) {
    AtomicFileWriter writer(c.target, c.policy);
    EXPECT_FALSE(writer.open()) << c.target;
    EXPECT_EQ(writer.error(), c.reason) << c.target;
  }
  // Being refused must leave the link and the pipe as they were.
  EXPECT_EQ(std::filesystem::read_symlink(folder / "dangling"), "nowhere");
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe"));

  // The longest name allowed must still work. A temporary name made by adding to it would be too
  // long, so the writer has to choose that name independently.
  const std::filesystem::path longest = folder / std::string(255, 'n');
  AtomicFileWriter writer(longest, ReplacePolicy::KeepExisting);
  ASSERT_TRUE(writer.open() && writer.write(kNew) && writer.commit()) << writer.error();
  EXPECT_EQ(readBytes(longest), kNew);
}

}  // namespace
}  // namespace velmoor::files
