// SPDX-License-Identifier: GPL-3.0-or-later
// The command line used the way an attacker or a careless script would: names that are not
// files, outputs over the key, formats that contradict names, endless input, damaged pictures,
// names that are not UTF-8, and a full disk. Each is refused with a reason, or handled whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli/CommandRunner.h"

namespace velmoor::testing {
namespace {

using nlohmann::json;

class Misuse : public Command {
 protected:
  std::string hide(const std::string& message, const std::string& output,
                   const std::string& key = "key.png") const {
    return "hide --layout classic -c " + at("carrier.png") + " -k " + at(key) + " -m " + message +
           " -o " + at(output);
  }
  std::string extract(const std::string& picture, const std::string& output) const {
    return "extract -i " + at(picture) + " -k " + at("key.png") + " -o " + output;
  }
  std::string read(const std::string& name) const {
    const auto bytes = readBytes(folder / name);
    return {bytes.begin(), bytes.end()};
  }
};

TEST_F(Misuse, AnOutputNamingTheKeyPictureIsRefusedWhateverItsName) {
  const std::string key = read("key.png");
  std::filesystem::create_hard_link(folder / "key.png", folder / "also-key.png");
  for (const std::string output : {"key.png", "also-key.png"}) {
    const CommandRun run = velmoor(hide(at("secret.txt"), output) + " --force");
    EXPECT_EQ(run.exitCode, 1) << output;
    EXPECT_NE(run.output.find("is the key picture"), std::string::npos) << run.output;
  }
  // Extraction names its output only at the end: "key" + the stored "png".
  std::filesystem::copy_file(folder / "secret.txt", folder / "message.png");
  ASSERT_EQ(velmoor(hide(at("message.png"), "s.png")).exitCode, 0);
  const CommandRun run = velmoor(extract("s.png", at("key")) + " --force");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("is the key picture"), std::string::npos) << run.output;
  EXPECT_EQ(read("key.png"), key);
  // The carrier itself may still be replaced on purpose.
  EXPECT_EQ(velmoor("hide --layout classic -c " + at("carrier.png") + " -k " + at("key.png") +
                    " -m " + at("secret.txt") + " -o " + at("carrier.png") + " --force")
                .exitCode,
            0);
}

TEST_F(Misuse, ForceReplacesNeitherAPipeNorAThingBehindALink) {
  ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0666), 0);
  CommandRun run = velmoor(hide(at("secret.txt"), "pipe.png") + " --force");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("is a named pipe, not a regular file"), std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe.png"));

  // A link to someone's open file: the link is replaced, their file and its mode are not used.
  writeBytes(folder / "theirs", {'t'});
  ASSERT_EQ(::chmod((folder / "theirs").c_str(), 0666), 0);
  std::filesystem::create_symlink("theirs", folder / "sec.txt");
  ASSERT_EQ(velmoor(hide(at("secret.txt"), "s.png")).exitCode, 0);
  run = velmoorAfter("umask 077;", extract("s.png", at("sec")) + " --force");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  struct stat written {};
  ASSERT_EQ(::lstat((folder / "sec.txt").c_str(), &written), 0);
  EXPECT_TRUE(S_ISREG(written.st_mode));
  EXPECT_EQ(written.st_mode & 07777, 0600u);
  EXPECT_EQ(read("theirs"), "t");
}

TEST_F(Misuse, AFormatThatContradictsTheOutputsNameIsRefusedBeforeAnyWork) {
  const CommandRun run = velmoor(hide(at("secret.txt"), "x.bmp") + " --format png --json", true);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("the name says BMP but --format asks for PNG"), std::string::npos)
      << run.errors;
  EXPECT_EQ(json::parse(run.output)["ok"], false);
  EXPECT_FALSE(std::filesystem::exists(folder / "x.bmp"));
}

// Standard input is read only once the output is known to be writable, and never past what the
// carrier can hold: an endless stream ends in "Too Large".
TEST_F(Misuse, StandardInputIsCheckedFirstAndReadOnlyAsFarAsTheCapacity) {
  writeBytes(folder / "taken.png", {'x'});
  const std::string fifo = (folder / "never-written").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the pipe never ends: reading it first would hang.
  CommandRun run = runShell("timeout 60 " + std::string(VELMOOR_COMMAND) + " " +
                            hide("-", "taken.png") + " 0<>'" + fifo + "' 2>&1");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("--force"), std::string::npos) << run.output;

  run = runShell("yes | timeout 60 " + std::string(VELMOOR_COMMAND) + " " + hide("-", "y.png") +
                 " 2>&1");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find(" Size of File is Too Large : "), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(folder / "y.png"));
}

// info -k answers as extract would, exit status included.
TEST_F(Misuse, InfoWithAKeyAgreesWithExtractOnDamageAndOnABadKey) {
  ASSERT_EQ(velmoor(hide(at("secret.txt"), "s.png")).exitCode, 0);
  image::LoadResult loaded = image::loadImage(folder / "s.png", image::FormatCode::Png);
  ASSERT_TRUE(loaded.image);
  image::Colour c = loaded.image->pixel(40, 0);  // the first body byte's lowest bit
  c.red ^= 1;
  loaded.image->setPixel(40, 0, c);
  ASSERT_FALSE(image::saveImage(*loaded.image, folder / "damaged.png", image::FormatCode::Png));

  CommandRun run = velmoor("info --json -k " + at("key.png") + " " + at("damaged.png"), true);
  EXPECT_EQ(run.exitCode, velmoor(extract("damaged.png", at("out"))).exitCode);
  EXPECT_EQ(run.exitCode, 1);
  json report = json::parse(run.output);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["hidden_file"]["seal"], "broken");
  EXPECT_EQ(report["hidden_file"]["reason"], " The Hidden File Is Damaged Or Was Altered ");

  run = velmoor("info --json -k " + at("secret.txt") + " " + at("s.png"), true);
  EXPECT_EQ(run.exitCode, 1);
  report = json::parse(run.output);
  EXPECT_EQ(report["hidden_file"]["reason"], " The image can not be loaded ");
  EXPECT_NE(run.errors.find((folder / "secret.txt").string() + ": "), std::string::npos)
      << run.errors;
}

TEST_F(Misuse, InfoAndExtractReadAPictureByTheSameRule) {
  ASSERT_EQ(velmoor(hide(at("secret.txt"), "s.png")).exitCode, 0);
  std::filesystem::copy_file(folder / "s.png", folder / "x10.jpg");
  EXPECT_EQ(velmoor("info -k " + at("key.png") + " " + at("x10.jpg")).exitCode, 0);
  EXPECT_EQ(velmoor(extract("x10.jpg", at("out"))).exitCode, 0);
}

// Names that are not UTF-8 come out in the JSON object as U+FFFD; the command never aborts after
// its work is done.
TEST_F(Misuse, JsonIsWrittenForEveryNameAndEveryFailure) {
  const std::string odd = "m\xff";
  std::filesystem::copy_file(folder / "secret.txt", folder / (odd + ".txt"));
  CommandRun run = velmoor(hide(at(odd + ".txt"), odd + ".png") + " --json", true);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(json::parse(run.output)["output"].get<std::string>().find("m\xEF\xBF\xBD.png"),
            std::string::npos);

  run = velmoor(extract(odd + ".png", "-") + " --json", true);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "hi\n");
  // Standard output holds the file, so the object follows the notices on standard error.
  EXPECT_EQ(json::parse(run.errors.substr(run.errors.find("{\n")))["stored_extension"], "txt");

  for (const std::string& arguments :
       {"info --json " + at("missing.png"), "analyse --json " + at("missing.png"),
        "hide --json -c " + at("carrier.png"), std::string("extract --json -i -k -o")}) {
    run = velmoor(arguments, true);
    EXPECT_NE(run.exitCode, 0) << arguments;
    EXPECT_EQ(json::parse(run.output)["ok"], false) << arguments << ": " << run.output;
  }
}

TEST_F(Misuse, StandardOutputAndAnEmptyExtensionAreHandledWhole) {
  ASSERT_EQ(velmoor(hide("-", "plain.png"), false, folder / "secret.txt").exitCode, 0);
  CommandRun run = velmoor(extract("plain.png", "-") + " -q", true);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  // No extension stored: the name as given, without a trailing dot.
  ASSERT_EQ(velmoor(extract("plain.png", at("back"))).exitCode, 0);
  EXPECT_EQ(read("back"), "hi\n");
  // A full disk under standard output says so.
  run = velmoor(extract("plain.png", "-") + " >/dev/full", true);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("standard output: No space left on device"), std::string::npos)
      << run.errors;
}

}  // namespace
}  // namespace velmoor::testing
