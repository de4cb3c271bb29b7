// SPDX-License-Identifier: GPL-3.0-or-later
// The velmoor command as a user runs it: exit codes, outputs, and never replacing files silently.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "cli/CommandRunner.h"
#include "image/ImageFile.h"
#include "runs/Messages.h"
#include "support/TestPictures.h"

namespace velmoor::testing {
namespace {

TEST_F(Command, HidesAndExtractsAndRefusesToReplaceWithoutForce) {
  const std::string hide = "hide --layout classic -c " + at("carrier.png") + " -k " +
                           at("key.png") + " -m " + at("secret.txt") + " -o " + at("out.tif");
  CommandRun run = velmoor(hide);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(" Image Successully Saved , Location : "), std::string::npos);

  run = velmoor(hide);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("--force"), std::string::npos) << run.output;
  EXPECT_EQ(velmoor(hide + " --force").exitCode, 0);

  const std::string extract =
      "extract -i " + at("out.tif") + " -k " + at("key.png") + " -o " + at("back");
  run = velmoor(extract);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find((folder / "back.txt").string()), std::string::npos);
  EXPECT_EQ(readBytes(folder / "back.txt"), (std::vector<std::uint8_t>{'h', 'i', '\n'}));
  EXPECT_EQ(velmoor(extract).exitCode, 1);
  EXPECT_EQ(velmoor(extract + " -f").exitCode, 0);
  // A name that already ends in the stored extension is kept as it is.
  run = velmoor("extract -i " + at("out.tif") + " -k " + at("key.png") + " -o " + at("report.TXT"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(readBytes(folder / "report.TXT"), (std::vector<std::uint8_t>{'h', 'i', '\n'}));
  EXPECT_FALSE(std::filesystem::exists(folder / "report.TXT.txt"));

  run = velmoor("extract -i " + at("out.tif") + " -k " + at("carrier.png") + " -o " + at("x"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find(" Either The Image Does not Incorporate The Message Or Invalid Key "),
            std::string::npos);
}

TEST_F(Command, ShowsProgressInPlaceOnATerminalAndNothingOnAPipe) {
  ASSERT_FALSE(
      image::saveImage(randomPicture(600, 400, 3), folder / "large.png", image::FormatCode::Png));
  writeBytes(folder / "long.bin", std::vector<std::uint8_t>(60000, 7));
  const std::string hide = "hide --layout classic -c " + at("large.png") + " -k " + at("key.png") +
                           " -m " + at("long.bin") + " -f -o " + at("out.png");

  CommandRun shown = velmoorOnATerminal(hide);
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  // One line rewritten in place: each figure follows a carriage return, never a new line.
  for (const char* figure : {"\r  0% enciphering", "\r 50% enciphering", "\r100% enciphering",
                             "\r100% encoding", "\r100% writing", "\r100% reading back"})
    EXPECT_NE(shown.output.find(figure), std::string::npos) << figure;
  // The line is wiped before the final message, which starts a clean line.
  const std::string wiped = "\r" + std::string(std::string("100% reading back").size(), ' ') + "\r";
  EXPECT_NE(shown.output.find(wiped + " Image Successully Saved"), std::string::npos)
      << shown.output;

  const CommandRun piped = velmoor(hide);
  ASSERT_EQ(piped.exitCode, 0) << piped.output;
  EXPECT_EQ(piped.output.find('\r'), std::string::npos);
  EXPECT_EQ(piped.output.find('%'), std::string::npos);
}

TEST_F(Command, ReportsPicturesKeysAndUsage) {
  CommandRun run = velmoor("info " + at("carrier.png"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("PNG"), std::string::npos);
  EXPECT_NE(run.output.find("7479 bytes (7kb)"), std::string::npos) << run.output;

  EXPECT_EQ(velmoor("key-check " + at("key.png")).exitCode, 0);
  ASSERT_FALSE(image::saveImage(solidPicture(40, 40, {0, 0, 0}), folder / "flat.png",
                                image::FormatCode::Png));
  run = velmoor("key-check " + at("flat.png"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find(" Very poor quality key generated Select some other Image"),
            std::string::npos);

  EXPECT_EQ(velmoor("info " + at("secret.txt")).exitCode, 1);
  EXPECT_EQ(velmoor("--version").output, "2.0.0.1\n");
  EXPECT_EQ(velmoor("").exitCode, 2);
  EXPECT_EQ(velmoor("hide -c x").exitCode, 2);
  EXPECT_EQ(velmoor("frobnicate").exitCode, 2);
}

TEST_F(Command, KeyCheckSaysWhyAPictureCannotBeRead) {
  // The name chooses the decoder: a JPEG named .png is read as PNG, and that decoder's reason is
  // what the user needs to see.
  std::filesystem::copy_file(std::string(VELMOOR_FIXTURES) + "/jpeg/colour.jpg",
                             folder / "photo.png");
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {{"photo.png", "PNG"}, {"missing.png", "No such file or directory"}};
  for (const auto& c : cases) {
    const CommandRun run = velmoor("key-check " + at(c.name));
    EXPECT_EQ(run.exitCode, 1) << c.name;
    const std::string prefix =
        std::string(runs::text::kCannotLoad) + "\n" + (folder / c.name).string() + ": ";
    ASSERT_EQ(run.output.rfind(prefix, 0), 0u) << run.output;
    EXPECT_NE(run.output.find(c.reason, prefix.size()), std::string::npos) << run.output;
  }
}

TEST_F(Command, SaysWhetherTheSealHoldsAndRefusesAlteredFiles) {
  ASSERT_EQ(velmoor("hide --layout classic -c " + at("carrier.png") + " -k " + at("key.png") +
                    " -m " + at("secret.txt") + " -o " + at("out.png"))
                .exitCode,
            0);
  const std::string extract = "extract -k " + at("key.png") + " -o " + at("back") + " -i ";
  CommandRun run = velmoor(extract + at("out.png"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(" Seal Verified : The Hidden File Is Intact "), std::string::npos);

  // One lowest bit of the body changed, as anyone without the key picture could.
  image::Image altered = *image::loadImage(folder / "out.png", image::FormatCode::Png).image;
  const auto [x, y] = std::pair{41u, 0u};
  auto colour = altered.pixel(x, y);
  colour.green ^= 1;
  altered.setPixel(x, y, colour);
  ASSERT_FALSE(image::saveImage(altered, folder / "altered.png", image::FormatCode::Png));
  run = velmoor(extract + at("altered.png") + " -f");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find(" The Hidden File Is Damaged Or Was Altered "), std::string::npos)
      << run.output;
  EXPECT_EQ(readBytes(folder / "back.txt"), (std::vector<std::uint8_t>{'h', 'i', '\n'}));

  run = velmoor(extract + at("altered.png") + " -f --ignore-seal");
  EXPECT_EQ(run.exitCode, 3) << run.output;
  EXPECT_NE(readBytes(folder / "back.txt"), (std::vector<std::uint8_t>{'h', 'i', '\n'}));
}

// Every refusal prints the run's message and, on the next line, the file and the reason; an
// output that cannot be written is refused before any work, and nothing is left behind.
TEST_F(Command, EveryRefusalSaysWhichFileAndWhy) {
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("nowhere", folder / "dangling.png");
  std::filesystem::create_symlink("loop", folder / "loop");
  const std::string longName(251, 'n');  // with ".png", the longest name there is
  const auto hide = [&](const std::string& c, const std::string& k, const std::string& m,
                        const std::string& o) {
    return "hide --layout classic -c " + at(c) + " -k " + at(k) + " -m " + at(m) + " -o " + at(o);
  };
  const struct {
    std::string arguments;
    std::string message;
    std::string file;
    std::string reason;
  } cases[] = {
      {hide("carrier.png", "key.png", "secret.txt", "out.xyz"), " CANNOT Write The Image  ",
       "out.xyz",
       "unknown output type \"xyz\"; use png, bmp, tif, tga, gif, pcx, jp2, jpc, pnm, ras"},
      {hide("carrier.png", "key.png", "secret.txt", "missing/out.png"), " CANNOT Write The Image  ",
       "missing/out.png", "No such file or directory"},
      {hide("carrier.png", "key.png", "secret.txt", "loop/out.png"), " CANNOT Write The Image  ",
       "loop/out.png", "Too many levels of symbolic links"},
      {hide("carrier.png", "key.png", "secret.txt", longName + "n.png"),
       " CANNOT Write The Image  ", longName + "n.png", "File name too long"},
      {hide("pipe", "key.png", "secret.txt", "out.png"), " The image can not be loaded ", "pipe",
       "is a named pipe, not a regular file"},
      {hide("carrier.png", "pipe", "secret.txt", "out.png"), " The image can not be loaded ",
       "pipe", "is a named pipe, not a regular file"},
      {hide("carrier.png", "key.png", "pipe", "out.png"), " File Could NOT be Opened ", "pipe",
       "is a named pipe, not a regular file"},
      {"extract -i " + at("pipe") + " -k " + at("key.png") + " -o " + at("back"),
       " The image can not be loaded ", "pipe", "is a named pipe, not a regular file"},
      // A missing folder could be an envelope's to make; a file's name cannot.
      {"extract -i " + at("carrier.png") + " -k " + at("key.png") + " -o " + at("secret.txt/back"),
       " Problem In Extracting The File ", "secret.txt/back", "Not a directory"},
  };
  for (const auto& c : cases) {
    const CommandRun run = velmoor(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.arguments;
    EXPECT_TRUE(run.output.ends_with(c.message + "\n" + (folder / c.file).string() + ": " +
                                     c.reason + "\n"))
        << run.output;
  }
  for (const std::string command : {"info ", "key-check "}) {
    const CommandRun run = velmoor(command + at("pipe"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("is a named pipe"), std::string::npos) << run.output;
  }

  // A dangling link is a name in use.
  CommandRun run = velmoor(hide("carrier.png", "key.png", "secret.txt", "dangling.png"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("--force"), std::string::npos) << run.output;
  EXPECT_EQ(std::filesystem::read_symlink(folder / "dangling.png"), "nowhere");

  // A file size limit is a write error like any other.
  run = velmoorAfter("ulimit -f 4; ", hide("carrier.png", "key.png", "secret.txt", "big.bmp"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find(" CANNOT Write The Image  \n" + (folder / "big.bmp").string() +
                            ": File too large\n"),
            std::string::npos)
      << run.output;

  const std::vector<std::string> before = {"carrier.png", "dangling.png", "key.png",
                                           "loop",        "pipe",         "secret.txt"};
  std::vector<std::string> now = folder.entries();
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, before);

  // The longest name a folder holds is written.
  run = velmoor(hide("carrier.png", "key.png", "secret.txt", longName + ".png"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(folder / (longName + ".png")));
}

// The help, from which the man page is made, names each value for what it is and never shows
// the option parser's own words for types, rules and choices.
TEST_F(Command, HelpSpeaksTheUsersWords) {
  const CommandRun run = velmoorProgram("--help-all");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* parserWord : {"TEXT", "ENUM", "REQUIRED", "Excludes", "Needs", "UINT", " INT"})
    EXPECT_EQ(run.output.find(parserWord), std::string::npos) << parserWord << "\n" << run.output;
  for (const char* named : {"--embed matching|replacement", "-c,--carrier PICTURE (required)",
                            "--passphrase not with: --passphrase-file"})
    EXPECT_NE(run.output.find(named), std::string::npos) << named;
}

}  // namespace
}  // namespace velmoor::testing
