// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring an envelope's files through the real program, where a user meets what can go wrong:
// a forced restore that fails halfway, members named as the run's own pictures, a signal while
// the files are unpacked, the umask, and folders that are missing or sit under read-only ones.
// Where permissions matter the program runs as an ordinary user (support/OrdinaryUser.h).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <set>
#include <thread>

#include "cli/CommandRunner.h"
#include "runs/Messages.h"
#include "support/OrdinaryUser.h"

extern char** environ;

namespace velmoor::testing {
namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  writeBytes(path, {text.begin(), text.end()});
}

std::string readText(const std::filesystem::path& path) {
  const auto bytes = readBytes(path);
  return {bytes.begin(), bytes.end()};
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

class RestoreCommand : public Command {
 protected:
  // Hides the named files and folders (each under its own name) as an envelope sealed for the
  // key picture.
  void hideEnvelope(const std::string& picture, const std::vector<std::string>& inputs,
                    const std::string& carrier = "carrier.png") {
    std::string arguments =
        "hide -c " + at(carrier) + " -k " + at("key.png") + " -o " + at(picture) + " --envelope";
    for (const std::string& input : inputs) arguments += " -m " + at(input);
    const CommandRun hidden = velmoor(arguments);
    ASSERT_EQ(hidden.exitCode, 0) << hidden.output;
  }
  std::string extract(const std::string& picture, const std::string& output) const {
    return "extract -i " + at(picture) + " -k " + at("key.png") + " -o " + at(output);
  }
  // The pictures and folders used must have been given to the ordinary user.
  CommandRun extractAsOrdinaryUser(const std::string& picture, const std::string& output,
                                   const std::string& more = "", const std::string& umask = "022") {
    return velmoorProgram(extract(picture, output) + more, false, {}, asOrdinaryUser(umask));
  }
};

// A forced restore that fails after it has replaced a file puts that file back: the folder is
// as it was, whether the failure is seen before the first replacement (a read-only folder) or
// only on the way (a sticky folder where another user's file may not be replaced).
TEST_F(RestoreCommand, AForcedRestoreThatFailsLeavesTheFolderAsItWas) {
  writeText(folder / "src/a.txt", "NEW");
  writeText(folder / "src/sub/new.txt", "new");
  writeText(folder / "src/z.txt", "NEW Z");
  hideEnvelope("into-sub.png", {"src/a.txt", "src/sub"});
  writeText(folder / "dir/a.txt", "ORIGINAL");
  std::filesystem::create_directory(folder / "dir/sub");
  ASSERT_TRUE(giveToOrdinaryUser(folder.path()));
  ::chmod((folder / "dir/sub").c_str(), 0555);

  const CommandRun readOnly = extractAsOrdinaryUser("into-sub.png", "dir", " --force");
  EXPECT_EQ(readOnly.exitCode, 1) << readOnly.output;
  EXPECT_NE(readOnly.output.find("Permission denied"), std::string::npos) << readOnly.output;
  EXPECT_EQ(readText(folder / "dir/a.txt"), "ORIGINAL");
  EXPECT_EQ(namesIn(folder / "dir"), (std::set<std::string>{"a.txt", "sub"}));
  EXPECT_TRUE(namesIn(folder / "dir/sub").empty());

  if (!runningAsRoot()) GTEST_SKIP() << "a file of another user needs root to lay out";
  hideEnvelope("two-files.png", {"src/a.txt", "src/z.txt"});
  const auto sticky = folder / "sticky";
  writeText(sticky / "a.txt", "ORIGINAL");
  ASSERT_TRUE(giveToOrdinaryUser(folder.path()));
  // The folder and z.txt are root's.
  ASSERT_EQ(::chown(sticky.c_str(), 0, 0), 0);
  ::chmod(sticky.c_str(), 01777);
  writeText(sticky / "z.txt", "ROOT'S");  // root's, in a sticky folder: others cannot replace it
  const CommandRun halfway = extractAsOrdinaryUser("two-files.png", "sticky", " --force");
  EXPECT_EQ(halfway.exitCode, 1) << halfway.output;
  EXPECT_NE(halfway.output.find("z.txt\": Operation not permitted"), std::string::npos)
      << halfway.output;
  EXPECT_EQ(readText(sticky / "a.txt"), "ORIGINAL");
  EXPECT_EQ(readText(sticky / "z.txt"), "ROOT'S");
  EXPECT_EQ(namesIn(sticky), (std::set<std::string>{"a.txt", "z.txt"}));
}

// Not with --force, not under another name (a hard link): the key picture and the picture
// being read stay as they are.
TEST_F(RestoreCommand, NoMemberReplacesTheKeyPictureOrThePictureRead) {
  ASSERT_EQ(::link((folder / "key.png").c_str(), (folder / "alias.png").c_str()), 0);
  struct Case {
    std::string member, picture;
    std::string_view why;
  };
  for (const Case& c : {Case{"key.png", "hidden-key.png", runs::text::kIsTheKeyPicture},
                        Case{"alias.png", "hidden-alias.png", runs::text::kIsTheKeyPicture},
                        Case{"read.png", "read.png", runs::text::kIsThePictureRead}}) {
    SCOPED_TRACE(c.member);
    writeText(folder / "src" / c.member, "not a picture");
    hideEnvelope(c.picture, {"src/" + c.member});
    const auto picture = readBytes(folder / c.picture);
    const auto key = readBytes(folder / "key.png");
    const auto before = namesIn(folder.path());
    const CommandRun run = velmoor(extract(c.picture, "") + " --force");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
    EXPECT_EQ(readBytes(folder / "key.png"), key);
    EXPECT_EQ(readBytes(folder / c.picture), picture);
    EXPECT_EQ(namesIn(folder.path()), before);
  }
}

TEST_F(RestoreCommand, RestoredModesFollowTheUmaskAndNeverKeepTheStickyBit) {
  writeText(folder / "src/modes/open.sh", "#!/bin/sh\n");
  writeText(folder / "src/modes/shared.txt", "everyone");
  ::chmod((folder / "src/modes/open.sh").c_str(), 0777);
  ::chmod((folder / "src/modes/shared.txt").c_str(), 0666);
  ::chmod((folder / "src/modes").c_str(), 01777);
  hideEnvelope("modes.png", {"src/modes"});
  ASSERT_TRUE(giveToOrdinaryUser(folder.path()));
  struct Case {
    std::string umask;
    mode_t folders, script, text;
  };
  for (const Case& c : {Case{"077", 0700, 0700, 0600}, Case{"022", 0755, 0755, 0644}}) {
    SCOPED_TRACE(c.umask);
    const std::string out = "out" + c.umask;
    const CommandRun run = extractAsOrdinaryUser("modes.png", out, "", c.umask);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(modeOf(folder / out), c.folders);
    EXPECT_EQ(modeOf(folder / out / "modes"), c.folders);
    EXPECT_EQ(modeOf(folder / out / "modes/open.sh"), c.script);
    EXPECT_EQ(modeOf(folder / out / "modes/shared.txt"), c.text);
  }
}

// The folder named is where the files go: its parent need not be writable when it exists, the
// folders on its way are made when missing, and removed again when the restore fails.
TEST_F(RestoreCommand, TheFolderNamedIsMadeWithItsParentsAndNeedsNoWritableParent) {
  writeText(folder / "src/note.txt", "hello");
  writeBytes(folder / "src/zeros.bin", std::vector<std::uint8_t>(1 << 20));
  hideEnvelope("note.png", {"src/note.txt"});
  hideEnvelope("large.png", {"src/zeros.bin"});
  std::filesystem::create_directories(folder / "locked/open");
  ASSERT_TRUE(giveToOrdinaryUser(folder.path()));
  ::chmod((folder / "locked").c_str(), 0555);

  const CommandRun intoOpen = extractAsOrdinaryUser("note.png", "locked/open");
  EXPECT_EQ(intoOpen.exitCode, 0) << intoOpen.output;
  EXPECT_EQ(readText(folder / "locked/open/note.txt"), "hello");

  const CommandRun nested = extractAsOrdinaryUser("note.png", "n1/n2/n3");
  EXPECT_EQ(nested.exitCode, 0) << nested.output;
  EXPECT_EQ(readText(folder / "n1/n2/n3/note.txt"), "hello");
  for (const char* made : {"n1", "n1/n2", "n1/n2/n3"}) EXPECT_EQ(modeOf(folder / made), 0755);

  // A file size limit makes the unpacking fail.
  const CommandRun failed = velmoorProgram(extract("large.png", "m1/m2"), false, {},
                                           "ulimit -f 100; " + asOrdinaryUser());
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_FALSE(std::filesystem::exists(folder / "m1"));

  // Where nothing can be written, the refusal comes before any work and names the reason.
  const CommandRun refused = extractAsOrdinaryUser("note.png", "locked/new/deeper");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("Permission denied"), std::string::npos) << refused.output;
  EXPECT_EQ(namesIn(folder / "locked"), std::set<std::string>{"open"});
}

// A staged file holding something, once one exists beneath `target`.
bool stagedContentIn(const std::filesystem::path& target) {
  std::error_code error;
  for (auto staging = std::filesystem::directory_iterator(target, error);
       !error && staging != std::filesystem::directory_iterator(); staging.increment(error)) {
    if (!staging->path().filename().string().starts_with(".velmoor-")) continue;
    for (auto file = std::filesystem::recursive_directory_iterator(staging->path(), error);
         !error && file != std::filesystem::recursive_directory_iterator(); file.increment(error))
      if (file->is_regular_file(error) && file->file_size(error) > 0 && !error) return true;
  }
  return false;
}

// A real signal to the real program while it unpacks a 1 GiB member (stored as a few
// kilobytes): the staging folder and the folders made for the target (one, or three nested) go,
// and the signal ends the program. The program is stopped first, so that the signal lands
// mid-restore for certain.
TEST_F(RestoreCommand, ASignalWhileRestoringLeavesNothingBehind) {
  ASSERT_FALSE(
      image::saveImage(randomPicture(800, 600, 4), folder / "wide.png", image::FormatCode::Png));
  std::filesystem::create_directory(folder / "src");
  writeBytes(folder / "src/big.bin", {});
  std::filesystem::resize_file(folder / "src/big.bin", std::uint64_t{1} << 30);  // sparse
  hideEnvelope("big.png", {"src/big.bin"}, "wide.png");
  std::filesystem::remove(folder / "src/big.bin");

  struct Case {
    int number;
    std::string output;  // made by the run
  };
  for (const Case& c : {Case{SIGINT, "made"}, Case{SIGTERM, "made/new/deeper"}}) {
    SCOPED_TRACE(strsignal(c.number));
    const std::string picture = (folder / "big.png").string(), key = (folder / "key.png").string(),
                      output = (folder / c.output).string();
    const char* argv[] = {VELMOOR_COMMAND, "extract", "-i",           picture.c_str(), "-k",
                          key.c_str(),     "-o",      output.c_str(), "--quiet",       nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, VELMOOR_COMMAND, nullptr, nullptr,
                            const_cast<char* const*>(argv), environ),
              0);

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stagedContentIn(output) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(child, SIGSTOP);
    EXPECT_TRUE(stagedContentIn(output)) << "the restore was not caught unpacking";
    for (auto made = std::filesystem::path(c.output); !made.empty(); made = made.parent_path())
      EXPECT_EQ(modeOf(folder / made), 0700) << made << ": private while being restored into";
    ::kill(child, c.number);
    ::kill(child, SIGCONT);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << status;
    EXPECT_FALSE(std::filesystem::exists(folder / "made"));
    std::error_code ignored;
    std::filesystem::remove_all(folder / "made", ignored);
  }
}

}  // namespace
}  // namespace velmoor::testing
