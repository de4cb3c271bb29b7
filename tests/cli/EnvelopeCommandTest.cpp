// SPDX-License-Identifier: GPL-3.0-or-later
// Envelopes through the velmoor command: a folder there and back through the real program, a
// passphrase typed on a terminal, a wrong one and a hostile envelope refused with nothing
// written, and the key picture's identity opening an envelope with the age tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/CommandRunner.h"
#include "envelope/AgeFile.h"
#include "envelope/EnvelopeFixtures.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

namespace fixtures = envelope::testing;

// A folder with nested folders, a non-ASCII name, an empty file and a 20 MB file that
// compresses well enough to fit in a small picture, each with its own time to the nanosecond.
std::filesystem::path makeSampleFolder(const TempFolder& temp) {
  const auto root = temp / "Reisebericht";
  std::filesystem::create_directories(root / "tief/tiefer");
  fixtures::writeBytes(root / "tief/tiefer/Grüße – naïve.txt", {'h', 'e', 'j'});
  fixtures::writeBytes(root / "empty", {});
  std::vector<std::uint8_t> big(20 << 20);
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<std::uint8_t>("velmoor "[i % 8]);
  fixtures::writeBytes(root / "big.txt", big);
  ::chmod((root / "empty").c_str(), 0600);
  long nanoseconds = 123456789;
  for (const char* name :
       {"tief/tiefer/Grüße – naïve.txt", "empty", "big.txt", "tief/tiefer", "tief", ""}) {
    fixtures::setTime(root / name, 1600000000 + nanoseconds % 1000, nanoseconds);
    ++nanoseconds;
  }
  return root;
}

class EnvelopeCommand : public Command {
 protected:
  void SetUp() override {
    Command::SetUp();
    ASSERT_FALSE(image::saveImage(randomPicture(400, 300, 3), folder / "big-carrier.png",
                                  image::FormatCode::Png));
    writeText("pw", "correct horse\n");
  }
  void writeText(const std::string& name, const std::string& text) {
    fixtures::writeBytes(folder / name, {text.begin(), text.end()});
  }
  std::string hideInto(const std::string& output) const {
    return "hide -c " + at("big-carrier.png") + " -k " + at("key.png") + " -o " + at(output);
  }
  std::string extractFrom(const std::string& picture) const {
    return "extract -i " + at(picture) + " -k " + at("key.png");
  }
};

TEST_F(EnvelopeCommand, AFolderAndAFileComeBackWithNamesBitsAndTimesThroughTheProgram) {
  const auto source = makeSampleFolder(folder);
  const CommandRun hidden =
      velmoorProgram(hideInto("out.png") + " -m " + at("Reisebericht") + " -m " + at("secret.txt") +
                     " --passphrase-file " + at("pw"));
  ASSERT_EQ(hidden.exitCode, 0) << hidden.output;
  EXPECT_NE(hidden.output.find(runs::text::kEnvelopeStoredSize), std::string::npos);

  const CommandRun listed =
      velmoorProgram(extractFrom("out.png") + " --list --passphrase-file " + at("pw"), true);
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  EXPECT_NE(listed.output.find("20971520  2020-09-13T12:39:51Z  Reisebericht/big.txt"),
            std::string::npos)
      << listed.output;
  EXPECT_FALSE(std::filesystem::exists(folder / "restored"));

  const CommandRun restored = velmoorProgram(extractFrom("out.png") + " -o " + at("restored") +
                                             " --passphrase-file " + at("pw"));
  ASSERT_EQ(restored.exitCode, 0) << restored.output;
  EXPECT_EQ(fixtures::treeOf(folder / "restored/Reisebericht"), fixtures::treeOf(source));
  EXPECT_EQ(fixtures::readBytes(folder / "restored/secret.txt"),
            fixtures::readBytes(folder / "secret.txt"));

  // Restoring again keeps what is there, unless told to replace it.
  const CommandRun again =
      velmoor(extractFrom("out.png") + " -o " + at("restored") + " --passphrase-file " + at("pw"));
  EXPECT_EQ(again.exitCode, 1) << again.output;
  EXPECT_EQ(velmoor(extractFrom("out.png") + " -o " + at("restored") + " --force " +
                    "--passphrase-file " + at("pw"))
                .exitCode,
            0);
}

// The classic record: its envelope is found with the key picture alone.
TEST_F(EnvelopeCommand, AWrongPassphraseOrAHostileEnvelopeIsRefusedAndWritesNothing) {
  ASSERT_EQ(velmoor(hideInto("sealed.png") + " --layout classic -m " + at("secret.txt") +
                    " --passphrase-file " + at("pw"))
                .exitCode,
            0);
  // info names the lock, and lists the files only when given the passphrase.
  CommandRun info = velmoor("info " + at("sealed.png") + " -k " + at("key.png"));
  EXPECT_EQ(info.exitCode, 0) << info.output;
  EXPECT_NE(info.output.find("envelope:       envelope, passphrase\n"), std::string::npos)
      << info.output;
  EXPECT_EQ(info.output.find("secret.txt"), std::string::npos) << info.output;
  info = velmoor("info " + at("sealed.png") + " -k " + at("key.png") + " --passphrase-file " +
                 at("pw"));
  EXPECT_NE(info.output.find("secret.txt"), std::string::npos) << info.output;

  writeText("wrong", "Correct horse\n");
  // An envelope another tool made, holding a member that would land outside the folder.
  const auto hostile = fixtures::zstdCompressed(fixtures::tarFile("../escape", "x"));
  fixtures::writeBytes(folder / "hostile.age",
                       envelope::sealAgeFile(hostile, envelope::Passphrase("correct horse"), 10));
  ASSERT_EQ(velmoor(hideInto("hostile.png") + " --layout classic -m " + at("hostile.age")).exitCode,
            0);

  struct Case {
    std::string picture, passphraseFile;
    std::string_view message;
  };
  for (const Case& c : {Case{"sealed.png", "wrong", runs::text::kWrongPassphrase},
                        Case{"hostile.png", "pw", runs::text::kEnvelopeDamaged}}) {
    SCOPED_TRACE(c.picture);
    const CommandRun run = velmoor(extractFrom(c.picture) + " -o " + at("out") +
                                   " --passphrase-file " + at(c.passphraseFile) + " --json");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // The seal vouches for the hidden file, not for what another tool put in it: not said
    // before a refusal of what it holds.
    EXPECT_EQ(run.output.find(runs::text::kSealVerified), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    EXPECT_FALSE(std::filesystem::exists(folder / "escape"));
  }
  // Looking, nothing was going to be restored.
  info = velmoor("info " + at("hostile.png") + " -k " + at("key.png") + " --passphrase-file " +
                 at("pw"));
  EXPECT_NE(info.output.find(runs::text::kEnvelopeDamagedListed), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Nothing Was Restored"), std::string::npos) << info.output;
}

// Runs the real program on a pseudo-terminal, typing each line after the next "Passphrase"
// prompt; returns the exit status and all the terminal showed.
CommandRun onTerminal(const std::string& arguments, const std::vector<std::string>& lines) {
  return onATerminal(std::string(VELMOOR_COMMAND) + " " + arguments, lines, "Passphrase");
}

TEST_F(EnvelopeCommand, APassphraseIsTypedTwiceWithoutEchoAndAMismatchOrEmptyOneIsRefused) {
  struct Case {
    std::vector<std::string> lines;
    int exitCode;
    std::string_view says;
  };
  for (const Case& c : {Case{{"correct horse", "correct hose"}, 1, "the two passphrases differ"},
                        Case{{"", ""}, 1, runs::text::kPassphraseEmpty},
                        Case{{"correct horse", "correct horse"}, 0, "Image Successully Saved"}}) {
    SCOPED_TRACE(c.lines.back());
    std::filesystem::remove(folder / "typed.png");
    const CommandRun run =
        onTerminal(hideInto("typed.png") + " -m " + at("secret.txt") + " --passphrase", c.lines);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("correct h"), std::string::npos) << run.output;
    EXPECT_EQ(std::filesystem::exists(folder / "typed.png"), c.exitCode == 0);
  }
  // What was typed opens it, read from a file.
  const CommandRun extracted =
      velmoor(extractFrom("typed.png") + " -o - --passphrase-file " + at("pw"), true);
  EXPECT_EQ(extracted.exitCode, 0);
  EXPECT_EQ(extracted.output.substr(0, 3), "hi\n");
}

TEST_F(EnvelopeCommand, TheKeyPicturesIdentityOpensItsEnvelopeWithStandardTools) {
  const CommandRun wrote =
      velmoor("key-check " + at("key.png") + " --write-age-identity " + at("identity.txt"));
  ASSERT_EQ(wrote.exitCode, 0) << wrote.output;
  struct stat status {};
  ASSERT_EQ(::stat((folder / "identity.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600);
  // Never replaced, and the key picture is not said to be accepted before the refusal.
  const CommandRun again =
      velmoor("key-check " + at("key.png") + " --write-age-identity " + at("identity.txt"));
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.output.find("accepted"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("already exists"), std::string::npos) << again.output;

  ASSERT_EQ(velmoor(hideInto("keyed.png") + " -m " + at("secret.txt") + " --envelope").exitCode, 0);
  const CommandRun info = velmoor("info " + at("keyed.png") + " -k " + at("key.png"));
  EXPECT_NE(info.output.find("envelope:       envelope\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("secret.txt"), std::string::npos) << info.output;

  if (std::system("command -v age >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the age tool is not installed (scripts/install-deps.sh)";
  ASSERT_EQ(velmoor(extractFrom("keyed.png") + " -o " + at("raw") + " --raw").exitCode, 0);
  const CommandRun recipe = runShell("cd " + at("") + " && age -d -i identity.txt raw.age | " +
                                     "zstd -dc | tar -xO secret.txt");
  EXPECT_EQ(recipe.exitCode, 0);
  EXPECT_EQ(recipe.output, "hi\n");
}

}  // namespace
}  // namespace velmoor::testing

namespace velmoor::testing {
namespace {

using nlohmann::json;

// The verbs agree: a passphrase asked on the terminal for extract too, standard input as one
// named member, and members picked by name for a partial restore or for standard output.
TEST_F(EnvelopeCommand, StandardInputIsAMemberAndMembersArePickedByName) {
  writeText("a.txt", "alpha\n");
  std::filesystem::create_directories(folder / "sub");
  writeText("sub/b.txt", "beta\n");
  const CommandRun hidden =
      velmoor(hideInto("several.png") + " -m - --name piped.txt -m " + at("a.txt") + " -m " +
                  at("sub") + " --passphrase-file " + at("pw"),
              false, folder / "secret.txt");
  ASSERT_EQ(hidden.exitCode, 0) << hidden.output;
  EXPECT_NE(hidden.output.find("(3 files and 1 folder, "), std::string::npos) << hidden.output;

  // Typed on the terminal.
  const CommandRun listed =
      onTerminal(extractFrom("several.png") + " --list --passphrase", {"correct horse"});
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find("piped.txt"), std::string::npos) << listed.output;

  const std::string open = " --passphrase-file " + at("pw");
  CommandRun run = velmoor(extractFrom("several.png") + " -o - --member piped.txt" + open, true);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, "hi\n");
  EXPECT_NE(run.errors.find("file: piped.txt, 3 bytes written"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("stored extension"), std::string::npos) << run.errors;

  run = velmoor(extractFrom("several.png") + " -o - --json" + open, true);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("\"kind\": \"several_files\""), std::string::npos) << run.errors;

  run = velmoor(extractFrom("several.png") + " -o " + at("part") + " --member sub --member a.txt" +
                    " --json" + open,
                true);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(json::parse(run.output)["length"], 11);
  EXPECT_TRUE(std::filesystem::exists(folder / "part/sub/b.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "part/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder / "part/piped.txt"));

  run = velmoor(
      extractFrom("several.png") + " -o " + at("none") + " --member nothing --json" + open, true);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(json::parse(run.output)["kind"], "no_such_member");
  EXPECT_FALSE(std::filesystem::exists(folder / "none"));

  // One file alone: its name and the bytes written, and the JSON length is theirs.
  ASSERT_EQ(velmoor(hideInto("one.png") + " -m " + at("secret.txt") + " --envelope").exitCode, 0);
  run = velmoor(extractFrom("one.png") + " -o - --json", true);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, "hi\n");
  EXPECT_EQ(json::parse(run.errors.substr(run.errors.find('{')))["length"], 3);
  run = velmoor(extractFrom("one.png") + " -o -", true);
  EXPECT_NE(run.errors.find("file: secret.txt, 3 bytes written"), std::string::npos) << run.errors;
}

// Any tar stream `tar` writes, sealed with age by another tool, is restored; content that is no
// archive is written as one file, and the notice says so.
TEST_F(EnvelopeCommand, AnyTarThatTarWritesIsRestored) {
  std::filesystem::create_directories(folder / "src");
  writeText("src/note.txt", "from tar\n");
  const struct {
    std::string compressor;  // empty: none
  } cases[] = {{""}, {"gzip"}, {"bzip2"}, {"xz"}, {"zstd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compressor);
    if (!c.compressor.empty() &&
        std::system(("command -v " + c.compressor + " >/dev/null 2>&1").c_str()) != 0)
      continue;
    const std::string made = "tar cf - -C " + at("src") + " note.txt" +
                             (c.compressor.empty() ? "" : " | " + c.compressor + " -c") + " > " +
                             at("made.tar");
    ASSERT_EQ(std::system(made.c_str()), 0);
    fixtures::writeBytes(folder / "made.age",
                         envelope::sealAgeFile(fixtures::readBytes(folder / "made.tar"),
                                               envelope::Passphrase("correct horse"), 10));
    std::filesystem::remove_all(folder / "back");
    ASSERT_EQ(velmoor(hideInto("tar.png") + " -m " + at("made.age") + " --layout classic -f").exitCode,
              0);
    const CommandRun run =
        velmoor(extractFrom("tar.png") + " -o " + at("back") + " --passphrase-file " + at("pw"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(fixtures::readBytes(folder / "back/note.txt"),
              fixtures::readBytes(folder / "src/note.txt"));
  }

  const std::string plain = "no archive at all\n";
  const std::vector<std::uint8_t> plainBytes(plain.begin(), plain.end());
  fixtures::writeBytes(
      folder / "plain.age",
      envelope::sealAgeFile(plainBytes, envelope::Passphrase("correct horse"), 10));
  ASSERT_EQ(velmoor(hideInto("plain.png") + " -m " + at("plain.age") + " --layout classic").exitCode,
            0);
  const CommandRun run = velmoor(extractFrom("plain.png") + " -o " + at("plain.out") +
                                 " --passphrase-file " + at("pw"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(runs::text::kEnvelopeHoldsNoArchive), std::string::npos) << run.output;
  EXPECT_EQ(fixtures::readBytes(folder / "plain.out"),
            std::vector<std::uint8_t>(plain.begin(), plain.end()));
}

}  // namespace
}  // namespace velmoor::testing
