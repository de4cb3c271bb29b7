// SPDX-License-Identifier: GPL-3.0-or-later
// A write stopped by a signal while its output is open: whatever stops it, the folder holds
// nothing new, and a file that appears under the output's name meanwhile is kept. The writer
// runs in a child that says when its output is open, so the signal always lands there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <set>
#include <string>

#include "support/TempFolder.h"

extern char** environ;

namespace velmoor::files {
namespace {

using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

std::set<std::string> entriesOf(const TempFolder& folder) {
  const auto names = folder.entries();
  return {names.begin(), names.end()};
}

// The writer child, from its start until its output is open.
class WritingChild {
 public:
  WritingChild(const std::filesystem::path& target, const char* policy) {
    int notify[2], go[2];
    EXPECT_EQ(::pipe2(notify, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(go, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, notify[1], 3);  // dup2 clears close-on-exec
    std::string targetText = target.string(), policyText = policy, fdText = "3";
    char* argv[] = {const_cast<char*>(VELMOOR_WRITER_CHILD), targetText.data(), policyText.data(),
                    fdText.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, VELMOOR_WRITER_CHILD, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(notify[1]);
    ::close(go[0]);
    go_ = go[1];
    char open = 0;
    opened_ = ::read(notify[0], &open, 1) == 1 && open == 'o';
    ::close(notify[0]);
  }
  ~WritingChild() {
    if (go_ >= 0) ::close(go_);
  }

  bool opened() const { return opened_; }
  void signal(int number) const { ::kill(pid_, number); }
  // Lets the child put its file in place.
  void carryOn() {
    const char go = 'g';
    EXPECT_EQ(::write(go_, &go, 1), 1);
  }
  int wait() const {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return status;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool opened_ = false;
};

TEST(Interrupt, ASignalWhileWritingLeavesNothingBehind) {
  TempFolder folder;
  writeBytes(folder / "existing", {'e'});
  const std::set<std::string> before = entriesOf(folder);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGKILL})
    for (const char* policy : {"keep", "replace"})
      for (const char* name : {"new", "existing"}) {
        WritingChild child(folder / name, policy);
        if (std::string_view(policy) == "keep" && std::string_view(name) == "existing") {
          EXPECT_FALSE(child.opened());  // refused before any work
          child.wait();
          continue;
        }
        ASSERT_TRUE(child.opened()) << policy << " " << name;
        child.signal(number);
        const int status = child.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << strsignal(number);
        EXPECT_EQ(entriesOf(folder), before) << strsignal(number) << " " << policy << " " << name;
        EXPECT_EQ(readBytes(folder / "existing"), std::vector<std::uint8_t>{'e'});
      }
}

TEST(Interrupt, AFileThatAppearsWhileWritingIsKept) {
  TempFolder folder;
  WritingChild child(folder / "out", "keep");
  ASSERT_TRUE(child.opened());
  writeBytes(folder / "out", {'m', 'i', 'n', 'e'});
  child.carryOn();
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(readBytes(folder / "out"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(entriesOf(folder), std::set<std::string>{"out"});
}

}  // namespace
}  // namespace velmoor::files
