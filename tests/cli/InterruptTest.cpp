// A real velmoor run stopped while it writes its output: whatever stops it, the folder holds
// nothing new, and a file that appears under the output's name meanwhile is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <set>
#include <thread>

#include "image/ImageFile.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

extern char** environ;

namespace velmoor::testing {
namespace {

std::set<std::string> entriesOf(const TempFolder& folder) {
  const auto names = folder.entries();
  return {names.begin(), names.end()};
}

// A velmoor process with its output thrown away.
class RunningCommand {
 public:
  explicit RunningCommand(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VELMOOR_COMMAND);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn(&pid_, VELMOOR_COMMAND, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Waits until the process holds a file open in `folder`, which holds its output alone.
  bool writingInto(const std::filesystem::path& folder) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code gone;
      for (const auto& fd : std::filesystem::directory_iterator(fds, gone)) {
        // A descriptor closed since the listing has no target; that says nothing of the process.
        std::error_code closed;
        const std::string target = std::filesystem::read_symlink(fd.path(), closed).string();
        if (target.rfind(folder.string() + "/", 0) == 0) return true;
      }
      if (gone || finished()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Whether the process has ended, leaving it to wait() to collect.
  bool finished() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  void signal(int number) const { ::kill(pid_, number); }

  int wait() const {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return status;
  }

 private:
  pid_t pid_ = -1;
};

class Interrupt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Large enough that encoding the PNG output takes a while.
    ASSERT_FALSE(image::saveImage(randomPicture(2000, 1500, 1), shared_ / "carrier.bmp",
                                  image::FormatCode::Bmp));
    ASSERT_FALSE(
        image::saveImage(randomPicture(64, 64, 2), shared_ / "key.png", image::FormatCode::Png));
    std::vector<std::uint8_t> message(900'000);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7);
    writeBytes(shared_ / "secret.bin", message);
  }
  static std::string in(const std::string& name) { return (shared_ / name).string(); }

  std::vector<std::string> hideInto(const std::string& output) const {
    return {"hide",           "-c", in("carrier.bmp"),         "-k", in("key.png"), "-m",
            in("secret.bin"), "-o", (folder / output).string()};
  }

  static inline TempFolder shared_;
  TempFolder folder;
};

TEST_F(Interrupt, ASignalWhileWritingLeavesNothingBehind) {
  // The hidden file for the extract runs, made once.
  const std::filesystem::path hidden = shared_ / "hidden.bmp";
  ASSERT_EQ(RunningCommand(hideInto("hidden.bmp")).wait(), 0);
  std::filesystem::rename(folder / "hidden.bmp", hidden);
  const std::set<std::string> before = entriesOf(folder);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (const bool hiding : {true, false}) {
      const std::vector<std::string> arguments =
          hiding ? hideInto("out.png")
                 : std::vector<std::string>{"extract",     "-i", hidden.string(),           "-k",
                                            in("key.png"), "-o", (folder / "back").string()};
      // Deciphering into the output takes milliseconds only, so a busy machine may let a run
      // finish unseen; such a run is cleared away and started again.
      std::optional<RunningCommand> caught;
      for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        RunningCommand run(arguments);
        if (run.writingInto(folder.path())) {
          caught.emplace(std::move(run));
        } else {
          run.wait();
          for (const auto& name : entriesOf(folder))
            if (!before.contains(name)) std::filesystem::remove(folder / name);
        }
      }
      ASSERT_TRUE(caught) << strsignal(number) << (hiding ? " hide" : " extract");
      caught->signal(number);
      const int status = caught->wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << strsignal(number);
      EXPECT_EQ(entriesOf(folder), before) << strsignal(number) << (hiding ? " hide" : " extract");
    }
  }
}

TEST_F(Interrupt, AFileThatAppearsDuringARunIsKept) {
  // The file is made only where the name is still free; should a busy machine let the run name
  // its output first, the run is cleared away and started again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const RunningCommand run(hideInto("out.png"));
    ASSERT_TRUE(run.writingInto(folder.path()));
    std::FILE* mine = std::fopen((folder / "out.png").c_str(), "wbx");
    if (!mine) {
      run.wait();
      std::filesystem::remove(folder / "out.png");
      continue;
    }
    std::fputs("mine", mine);
    std::fclose(mine);
    const int status = run.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(readBytes(folder / "out.png"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(entriesOf(folder), std::set<std::string>{"out.png"});
    return;
  }
  FAIL() << "every run named its output before the file could be made";
}

}  // namespace
}  // namespace velmoor::testing
