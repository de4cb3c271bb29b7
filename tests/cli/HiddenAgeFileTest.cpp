// SPDX-License-Identifier: GPL-3.0-or-later
// An .age file the age tool made, hidden as an ordinary file: it comes back as it was stored when
// the key picture does not open it, a passphrase is asked for only where one can be given, and
// `info -k` judges every hidden age file as `extract` does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/CommandRunner.h"
#include "envelope/EnvelopeFixtures.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

namespace fixtures = envelope::testing;

// Without a controlling terminal, as under cron or in a pipeline started by a service.
constexpr std::string_view kNoTerminal = "setsid -w ";

class HiddenAgeFile : public Command {
 protected:
  void SetUp() override {
    if (std::system("command -v age >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "the age tool is not installed (scripts/install-deps.sh)";
    Command::SetUp();
    fixtures::writeBytes(folder / "notes.txt", {'m', 'e', 'e', 't', ' ', '9', '\n'});
    fixtures::writeBytes(folder / "pw", {'h', 'o', 'r', 's', 'e', '\n'});
    fixtures::writeBytes(folder / "wrong", {'H', 'o', 'r', 's', 'e', '\n'});
  }
  // Hides `file` the way any file was hidden before envelopes: the classic record, no envelope.
  void hideAsItIs(const std::string& file, const std::string& picture) const {
    const CommandRun hidden = velmoor("hide --layout classic -c " + at("carrier.png") + " -k " + at("key.png") +
                                      " -m " + at(file) + " -o " + at(picture));
    ASSERT_EQ(hidden.exitCode, 0) << hidden.output;
  }
  std::string extractFrom(const std::string& picture) const {
    return "extract -i " + at(picture) + " -k " + at("key.png");
  }
  // Both streams of the real program, without a terminal to ask on.
  CommandRun withoutTerminal(const std::string& arguments, bool errorsApart = false) const {
    return velmoorProgram(arguments, errorsApart, {}, std::string(kNoTerminal));
  }
  std::vector<std::uint8_t> bytesOf(const std::string& name) const {
    return fixtures::readBytes(folder / name);
  }
  // notes.age, sealed by the age tool with a passphrase it asks for on a terminal.
  void sealWithPassphrase() const {
    const CommandRun sealed = onATerminal("age -p -o " + at("notes.age") + " " + at("notes.txt"),
                                          {"horse", "horse"}, "passphrase");
    ASSERT_EQ(sealed.exitCode, 0) << sealed.output;
  }
  // notes.age, sealed by the age tool for a recipient of a new identity, other.key.
  void sealForSomeoneElse() const {
    ASSERT_EQ(runShell("age-keygen -o " + at("other.key") + " 2>/dev/null").exitCode, 0);
    const CommandRun sealed = runShell("age -r \"$(age-keygen -y " + at("other.key") + ")\" -o " +
                                       at("notes.age") + " " + at("notes.txt"));
    ASSERT_EQ(sealed.exitCode, 0);
  }
};

TEST_F(HiddenAgeFile, OneForOtherRecipientsComesBackAsItWasStored) {
  sealForSomeoneElse();
  hideAsItIs("notes.age", "hidden.png");

  const CommandRun extracted = velmoor(extractFrom("hidden.png") + " -o " + at("out"));
  EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
  EXPECT_NE(extracted.output.find(runs::text::kAgeFileForOthers), std::string::npos)
      << extracted.output;
  EXPECT_EQ(bytesOf("out.age"), bytesOf("notes.age"));

  // As a pipe to its recipient: the stored bytes on standard output, which age opens.
  const CommandRun piped = runShell(std::string(VELMOOR_COMMAND) + " " + extractFrom("hidden.png") +
                                    " -o - 2>/dev/null | age -d -i " + at("other.key"));
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.output, "meet 9\n");

  const CommandRun json = velmoor(extractFrom("hidden.png") + " -o " + at("json") + " --json");
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_NE(json.output.find("\"envelope\": \"other\""), std::string::npos) << json.output;
  ASSERT_EQ(velmoor(extractFrom("hidden.png") + " -o " + at("raw") + " --raw").exitCode, 0);
  EXPECT_EQ(bytesOf("raw.age"), bytesOf("notes.age"));
}

TEST_F(HiddenAgeFile, OneWithAPassphraseIsAskedForOnATerminalOrFromAFileElseWrittenAsStored) {
  sealWithPassphrase();
  hideAsItIs("notes.age", "hidden.png");

  const CommandRun kept = withoutTerminal(extractFrom("hidden.png") + " -o " + at("kept"));
  EXPECT_EQ(kept.exitCode, 0) << kept.output;
  EXPECT_NE(kept.output.find("--passphrase"), std::string::npos) << kept.output;
  EXPECT_EQ(bytesOf("kept.age"), bytesOf("notes.age"));
  const CommandRun keptOnStandardOutput =
      withoutTerminal(extractFrom("hidden.png") + " -o -", true);
  EXPECT_EQ(keptOnStandardOutput.exitCode, 0) << keptOnStandardOutput.errors;
  const auto stored = bytesOf("notes.age");
  EXPECT_EQ(keptOnStandardOutput.output, std::string(stored.begin(), stored.end()));

  const CommandRun fromFile = withoutTerminal(extractFrom("hidden.png") + " -o " + at("opened") +
                                              " --passphrase-file " + at("pw"));
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.output;
  EXPECT_EQ(bytesOf("opened"), bytesOf("notes.txt"));

  const CommandRun typed = onATerminal(
      std::string(VELMOOR_COMMAND) + " " + extractFrom("hidden.png") + " -o " + at("typed"),
      {"horse"}, "Passphrase");
  EXPECT_EQ(typed.exitCode, 0) << typed.output;
  EXPECT_EQ(bytesOf("typed"), bytesOf("notes.txt"));
}

// info -k goes as far as extract does before its save dialog: the same verdict, message and
// exit status, whatever the hidden age file.
TEST_F(HiddenAgeFile, InfoJudgesEveryHiddenAgeFileAsExtractDoes) {
  sealWithPassphrase();
  hideAsItIs("notes.age", "passphrase.png");
  sealForSomeoneElse();
  hideAsItIs("notes.age", "others.png");
  // The published vector whose header lines end with CRLF: the age file after its description.
  const auto vector =
      fixtures::readBytes(std::filesystem::path(VELMOOR_FIXTURES) / "age-testkit/header_crlf");
  const std::string text(vector.begin(), vector.end());
  const std::size_t start = text.find("\n\n") + 2;
  fixtures::writeBytes(folder / "crlf.age",
                       {vector.begin() + static_cast<long>(start), vector.end()});
  hideAsItIs("crlf.age", "crlf.png");

  struct Case {
    std::string picture, options;
    int exitCode;
    std::string says;
  };
  for (const Case& c : {Case{"passphrase.png", " --passphrase-file " + at("wrong"), 1,
                             std::string(runs::text::kWrongPassphrase)},
                        Case{"others.png", "", 0, "\"envelope\": \"other\""},
                        Case{"crlf.png", "", 1, std::string(runs::text::kEnvelopeDamaged)},
                        Case{"passphrase.png", "", 0, "\"envelope\": \"passphrase\""}}) {
    SCOPED_TRACE(c.picture + c.options);
    const CommandRun extracted =
        withoutTerminal(extractFrom(c.picture) + " -o " + at("out") + c.options + " --json");
    const CommandRun info =
        withoutTerminal("info " + at(c.picture) + " -k " + at("key.png") + c.options + " --json");
    EXPECT_EQ(extracted.exitCode, c.exitCode) << extracted.output;
    EXPECT_EQ(info.exitCode, c.exitCode) << info.output;
    EXPECT_NE(extracted.output.find(c.says), std::string::npos) << extracted.output;
    EXPECT_NE(info.output.find(c.says), std::string::npos) << info.output;
    for (const auto& name : {"out", "out.age"}) std::filesystem::remove(folder / name);
  }
}

}  // namespace
}  // namespace velmoor::testing
