// SPDX-License-Identifier: GPL-3.0-or-later
// Envelopes and the reference age tool, both ways: what we seal, `age -d` opens (and zstd and
// tar unpack), and what `age` seals, we open. age reads passphrases only from a terminal, so it
// runs here on a pseudo-terminal that answers its prompts.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "envelope/Envelope.h"
#include "envelope/EnvelopeFixtures.h"
#include "files/PrivateFile.h"
#include "support/TempFolder.h"

namespace velmoor::envelope {
namespace {

using testing::readBytes;
using testing::writeBytes;
using velmoor::testing::TempFolder;

// Exchanges sealed files with the installed age tool and compares what comes out with what went
// in. This check asks the shell whether age can be found, and the fixture skips each test when it
// cannot. Where a key picture's identity or recipient is used, age runs as a plain shell command;
// passphrases go through runAgeOnTerminal, which plays the user at a terminal. Each test works in
// its own temporary folder, where one side's output file becomes the other side's input.
bool haveAge() { return std::system("command -v age >/dev/null 2>&1") == 0; }

// Runs age on a terminal, typing `passphrase` at each of its prompts; returns its exit status.
int runAgeOnTerminal(const std::vector<std::string>& arguments, const std::string& passphrase) {
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error and as its controlling
  // terminal; the parent holds the other end in `terminal`.
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    // The pointers borrow the strings in `arguments`, which stay alive until execvp replaces the
    // process. The first argument must be the program's own name, and the list must end with a
    // null pointer.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp("age", argv.data());
    ::_exit(127);
  }
  std::string output;
  // Counts the prompts already answered, so that each gets exactly one line however the output is
  // split into reads.
  std::size_t answered = 0;
  while (true) {
    pollfd watch{terminal, POLLIN, 0};
    // Thirty seconds of silence end the loop. Closing the terminal afterwards hangs up on a child
    // that still waits for input, so that waitpid does not wait with it.
    if (::poll(&watch, 1, 30'000) <= 0) break;
    char buffer[256];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once age has exited
    output.append(buffer, static_cast<std::size_t>(got));
    std::size_t prompts = 0;
    // The whole output is searched again after each read, because the word may arrive in two
    // pieces. With one prompt answered and two found, one more line is typed. A passphrase
    // containing this word would be counted too if the terminal echoed it.
    for (std::size_t at = output.find("passphrase"); at != std::string::npos;
         at = output.find("passphrase", at + 1))
      ++prompts;
    for (; answered < prompts; ++answered) {
      const std::string line = passphrase + "\n";
      EXPECT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << output;
  // Success is checked here, so callers may ignore the return value. A failed execvp shows up as
  // 127.
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AgeInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveAge()) GTEST_SKIP() << "the age tool is not installed (scripts/install-deps.sh)";
  }
  TempFolder temp;
};

TEST_F(AgeInterop, AgeZstdAndTarUnpackOurEnvelopeWithTheKeyPicturesIdentity) {
  std::filesystem::create_directories(temp / "in/Mappe/Unter");
  // A nested folder, a name outside ASCII and an empty file are cases where two tar
  // implementations could disagree.
  writeBytes(temp / "in/Mappe/Unter/Ärger.txt", {'o', 'k'});
  writeBytes(temp / "in/Mappe/leer", {});
  testing::setTime(temp / "in/Mappe/leer", 1400000000, 250);
  const AgeKey key = testing::testIdentity();
  const auto& identity = std::get<AgeIdentity>(key);
  const auto sealed = sealEnvelope(std::get<0>(collectInputs({temp / "in/Mappe"})), key);
  writeBytes(temp / "message.age", std::get<0>(sealed));
  const std::string text = identityFileText(identity);
  // The call returns an error, so false means the file was written.
  ASSERT_FALSE(files::writeNewPrivateFile(temp / "identity",
                                          std::vector<std::uint8_t>(text.begin(), text.end())));

  std::filesystem::create_directory(temp / "out");
  // The shell reports the status of tar alone, the last command in the pipe. The comparison of the
  // two trees is what proves that age and zstd did their part.
  const std::string command = "age -d -i '" + (temp / "identity").string() + "' '" +
                              (temp / "message.age").string() + "' | zstd -d | tar -xp -C '" +
                              (temp / "out").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(testing::treeOf(temp / "out/Mappe"), testing::treeOf(temp / "in/Mappe"));
}

TEST_F(AgeInterop, WeOpenWhatAgeSealsToTheKeyPicturesRecipient) {
  const AgeKey key = testing::testIdentity();
  const auto& identity = std::get<AgeIdentity>(key);
  // More than one of age's 64 KiB chunks: 100,000 bytes make a full chunk of 65,536 and a last one
  // of 34,464.
  const std::vector<std::uint8_t> plain(100'000, 'z');
  writeBytes(temp / "plain", plain);
  const std::string command = "age -r " + identity.recipientText() + " -o '" +
                              (temp / "plain.age").string() + "' '" + (temp / "plain").string() +
                              "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto opened = openEnvelope(readBytes(temp / "plain.age"), key);
  ASSERT_TRUE(std::holds_alternative<OpenedEnvelope>(opened));
  // age sealed the bare bytes of the file, with no tar or zstd around them, so the envelope must
  // open without being taken for an archive.
  EXPECT_FALSE(std::get<OpenedEnvelope>(opened).holdsArchive());
  EXPECT_TRUE(std::ranges::equal(std::get<OpenedEnvelope>(opened).plaintext(), plain));
}

TEST_F(AgeInterop, PassphrasesWorkBothWays) {
  writeBytes(temp / "note", {'s', 'e', 'c', 'r', 'e', 't'});
  const AgeKey passphrase = Passphrase("Zwölf Boxkämpfer");
  const auto sealed = sealEnvelope(std::get<0>(collectInputs({temp / "note"})), passphrase);
  const auto& ours = std::get<0>(sealed);
  writeBytes(temp / "ours.age", ours);
  runAgeOnTerminal(
      {"age", "-d", "-o", (temp / "ours.tar.zst").string(), (temp / "ours.age").string()},
      "Zwölf Boxkämpfer");
  const auto opened = openEnvelope(ours, passphrase);
  // What age decrypts is still the compressed archive, so it is compared with the plaintext we
  // open ourselves and not with the note.
  EXPECT_TRUE(std::ranges::equal(std::get<OpenedEnvelope>(opened).plaintext(),
                                 readBytes(temp / "ours.tar.zst")));

  // When sealing, age asks for the passphrase and then for its confirmation; counting the prompts
  // covers both.
  runAgeOnTerminal({"age", "-p", "-o", (temp / "theirs.age").string(), (temp / "note").string()},
                   "Zwölf Boxkämpfer");
  const auto theirs = openEnvelope(readBytes(temp / "theirs.age"), passphrase);
  ASSERT_TRUE(std::holds_alternative<OpenedEnvelope>(theirs));
  EXPECT_TRUE(
      std::ranges::equal(std::get<OpenedEnvelope>(theirs).plaintext(), readBytes(temp / "note")));
  const auto wrong = openEnvelope(readBytes(temp / "theirs.age"), Passphrase("Zwölf Boxer"));
  ASSERT_TRUE(std::holds_alternative<EnvelopeProblem>(wrong));
  // A wrong passphrase must be told apart from a file that cannot be read.
  EXPECT_EQ(std::get<EnvelopeProblem>(wrong).kind, ProblemKind::WrongKey);
}

}  // namespace
}  // namespace velmoor::envelope
