// SPDX-License-Identifier: GPL-3.0-or-later
// The adaptive layout through the command line: the default hide, found again by extract and
// info without being named, in every output type, with and without a passphrase.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/KeyedLayoutCommand.h"

namespace velmoor::testing {
namespace {

using nlohmann::json;

// Drives hide, info and extract through the command line and judges them by exit code, by the JSON
// they print and by the bytes that come back. A hide leaves a picture in the test folder; extract
// must then recognise the layout by itself and write the message under its own name in an output
// folder. The tests expect exit code 1 where no hidden file is found and 2 where the options do
// not fit together.
class AdaptiveCommand : public KeyedLayoutCommand {
 protected:
  CommandRun hide(const std::string& message, const std::string& output,
                  const std::string& more = "") const {
    return hideIn("carrier.png", message, output, more);
  }
};

TEST_F(AdaptiveCommand, RoundTripsInEveryOutputTypeWithAndWithoutPassphrase) {
  writeRandom("message.bin", 1024);
  bool withPassphrase = false;
  for (const std::string extension :
       {"png", "bmp", "tif", "tga", "gif", "pcx", "jp2", "pnm", "ras"}) {
    SCOPED_TRACE(extension);
    // Flips before use, so png runs with the passphrase, bmp without, and so on: each type is
    // tried in one of the two ways, five with and four without.
    withPassphrase = !withPassphrase;
    const std::string more = withPassphrase ? passphrase() : "";
    const CommandRun hidden = hide("message.bin", "out." + extension, more);
    ASSERT_EQ(hidden.exitCode, 0) << hidden.output;
    EXPECT_EQ(json::parse(hidden.output)["layout"], "adaptive");
    const CommandRun extracted = extract("out." + extension, "back-" + extension, more);
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(json::parse(extracted.output)["layout"], "adaptive");
    EXPECT_EQ(readBytes(folder / ("back-" + extension) / "message.bin"),
              readBytes(folder / "message.bin"));
    if (withPassphrase) {
      // The key picture alone finds nothing, and says what else to try.
      const CommandRun without = velmoor("info " + at("out." + extension) + " -k " + at("key.png"));
      EXPECT_EQ(without.exitCode, 1);
      EXPECT_NE(without.output.find("--passphrase"), std::string::npos) << without.output;
    }
  }
}

TEST_F(AdaptiveCommand, PayloadsFromOneByteToTheLargestAccepted) {
  // Standard error is kept apart so that nothing but the JSON reaches the parser.
  const CommandRun info = velmoor("info " + at("carrier.png") + " --json", true);
  const std::uint64_t most = json::parse(info.output)["adaptive_capacity_bytes"];
  ASSERT_GT(most, 1000u);
  // The largest message that still fits once packed: random bytes do not compress.
  std::uint64_t largest = most;
  // Steps down by 16 from the stated capacity to the first size accepted. Each larger size tried
  // must be refused as too large, not for another reason. The first success ends the loop, so no
  // try finds probe.png already written by an earlier one.
  for (; largest > 0; largest -= 16) {
    writeRandom("largest.bin", largest);
    const CommandRun run = hide("largest.bin", "probe.png");
    if (run.exitCode == 0) break;
    EXPECT_NE(run.errors.find("Too Large"), std::string::npos) << run.errors;
  }
  // More than three quarters of the stated capacity must be usable: a capacity of 4000 asks for
  // over 3000.
  ASSERT_GT(largest, most * 3 / 4);
  for (const std::uint64_t size : {std::uint64_t{1}, std::uint64_t{1024}, most / 10, largest}) {
    SCOPED_TRACE(size);
    writeRandom("m.bin", size);
    // All four sizes write to out.png and back, so from the second on the names are in use and
    // --force is needed.
    ASSERT_EQ(hide("m.bin", "out.png", "--force").exitCode, 0);
    const CommandRun extracted = extract("out.png", "back", "--force");
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(readBytes(folder / "back" / "m.bin"), readBytes(folder / "m.bin"));
  }
}

TEST_F(AdaptiveCommand, CleanPicturesHoldNoHiddenFile) {
  for (const std::string& picture :
       {at("carrier.png"), std::string(VELMOOR_FIXTURES "/photos/coffee.png"),
        std::string(VELMOOR_FIXTURES "/photos/chelsea.png"),
        std::string(VELMOOR_FIXTURES "/photos/rocket.png")}) {
    SCOPED_TRACE(picture);
    const CommandRun info = velmoor("info " + picture + " -k " + at("key.png") + " --json", true);
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(json::parse(info.output)["hidden_file"]["found"], false);
    const CommandRun run = velmoor("extract -i " + picture + " -k " + at("key.png") + " -o " +
                                   at("nothing") + " " + passphrase());
    EXPECT_EQ(run.exitCode, 1);
    // A failed extract must not leave even an empty output folder behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "nothing"));
  }
}

TEST_F(AdaptiveCommand, TheLayoutIsChosenOrImplied) {
  // Replacement embedding implies the classic layout, which is why naming it together with the
  // adaptive one, further down, ends in exit code 2.
  CommandRun run = hide("secret.txt", "replaced.png", "--embed replacement");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(json::parse(run.output)["layout"], "classic");
  run = hide("secret.txt", "classic.png", "--layout classic");
  EXPECT_EQ(json::parse(run.output)["stored_extension"], "txt");
  run = extract("classic.png", "back");
  EXPECT_EQ(json::parse(run.output)["layout"], "classic");
  EXPECT_EQ(hide("secret.txt", "x.png", "--embed replacement --layout adaptive").exitCode, 2);
  // Given an input file, velmoor runs the real program through the shell, with secret.txt as the
  // standard input that "-m -" reads. No layout is named, and the refusal must point to --layout
  // classic.
  run = velmoor(
      "hide -c " + at("carrier.png") + " -k " + at("key.png") + " -m - -o " + at("piped.png"),
      false, folder / "secret.txt");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("--layout classic"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace velmoor::testing
