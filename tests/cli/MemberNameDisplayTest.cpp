// SPDX-License-Identifier: GPL-3.0-or-later
// A member name built to look like another (U+202E turns "invoice\u202efdp.exe" into
// "invoiceexe.pdf" on screen): hide refuses it, and a name read from a picture is shown escaped
// on a terminal, by the listing and the restore alike, while a pipe gets the exact name.
#include <gtest/gtest.h>

#include "cli/CommandRunner.h"
#include "envelope/AgeFile.h"
#include "envelope/EnvelopeFixtures.h"

namespace velmoor::testing {
namespace {

namespace fixtures = envelope::testing;

const std::string kDeceptive = "invoice\u202efdp.exe";
const std::string kEscaped = "invoice\\u202efdp.exe";

TEST_F(Command, ADeceptiveNameIsRefusedWhenHidingAndShownEscapedOnATerminal) {
  std::filesystem::create_directory(folder / "in");
  fixtures::writeBytes(folder / "in" / kDeceptive, {'M', 'Z'});
  const std::string hide = "hide --layout classic -c " + at("carrier.png") + " -k " + at("key.png") + " -o ";
  const CommandRun refused = velmoorProgram(hide + at("refused.png") + " -m " + at("in"));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("U+202E"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find(kEscaped), std::string::npos) << refused.output;
  EXPECT_FALSE(std::filesystem::exists(folder / "refused.png"));

  // Another tool packs such a name; it is hidden as an ordinary .age file.
  const auto archive = fixtures::zstdCompressed(fixtures::tarFile(kDeceptive, "MZ"));
  fixtures::writeBytes(folder / "made.age",
                       envelope::sealAgeFile(archive, envelope::Passphrase("horse"), 10));
  fixtures::writeBytes(folder / "pw", {'h', 'o', 'r', 's', 'e', '\n'});
  ASSERT_EQ(velmoorProgram(hide + at("hidden.png") + " -m " + at("made.age")).exitCode, 0);
  const std::string extract =
      "extract -i " + at("hidden.png") + " -k " + at("key.png") + " --passphrase-file " + at("pw");

  const CommandRun listed = velmoorOnATerminal(extract + " --list");
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find(kEscaped), std::string::npos) << listed.output;
  EXPECT_EQ(listed.output.find(kDeceptive), std::string::npos) << listed.output;
  const CommandRun piped = velmoorProgram(extract + " --list", true);
  EXPECT_NE(piped.output.find(kDeceptive), std::string::npos) << piped.output;

  const CommandRun restored = velmoorOnATerminal(extract + " -o " + at("out"));
  EXPECT_EQ(restored.exitCode, 0) << restored.output;
  EXPECT_NE(restored.output.find(kEscaped), std::string::npos) << restored.output;
  EXPECT_EQ(restored.output.find(kDeceptive), std::string::npos) << restored.output;
  EXPECT_TRUE(std::filesystem::exists(folder / "out" / kDeceptive));
}

}  // namespace
}  // namespace velmoor::testing
