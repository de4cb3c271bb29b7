// SPDX-License-Identifier: GPL-3.0-or-later
// Every failure as a script sees it: one JSON object with the run's headline, the reason the
// terminal shows and a stable kind; a message too large with its figures; a restore that meets
// names in use with all of them counted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/CommandRunner.h"
#include "envelope/AgeFile.h"
#include "envelope/EnvelopeFixtures.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

using nlohmann::json;
namespace fixtures = envelope::testing;

class FailureReport : public Command {
 protected:
  void SetUp() override {
    Command::SetUp();
    writeText("pw", "correct horse\n");
    writeText("wrong", "Correct horse\n");
  }
  void writeText(const std::string& name, const std::string& text) {
    writeBytes(folder / name, {text.begin(), text.end()});
  }
  std::string hideInto(const std::string& output) const {
    return "hide --layout classic -c " + at("carrier.png") + " -k " + at("key.png") + " -o " +
           at(output);
  }
  std::string extractFrom(const std::string& picture) const {
    return "extract -i " + at(picture) + " -k " + at("key.png");
  }
  // Runs with --json; the object must be the only thing on standard output, and its reason what
  // standard error showed.
  json failure(const std::string& arguments, int exitCode = 1) {
    const CommandRun run = velmoor(arguments + " --json", true);
    EXPECT_EQ(run.exitCode, exitCode) << run.errors;
    json report = json::parse(run.output);
    EXPECT_EQ(report["ok"], false);
    const std::string reason = report.value("reason", "");
    EXPECT_FALSE(reason.empty()) << run.output;
    for (std::size_t at = 0, end = 0; at < reason.size(); at = end + 1) {
      end = std::min(reason.find('\n', at), reason.size());
      EXPECT_NE(run.errors.find(reason.substr(at, end - at)), std::string::npos)
          << reason << "\n--- not shown in ---\n"
          << run.errors;
    }
    return report;
  }
};

TEST_F(FailureReport, EveryFailureCarriesItsReasonAndKind) {
  ASSERT_EQ(velmoor(hideInto("plain.png") + " -m " + at("secret.txt")).exitCode, 0);
  ASSERT_EQ(
      velmoor(hideInto("sealed.png") + " -m " + at("secret.txt") + " --passphrase-file " + at("pw"))
          .exitCode,
      0);
  // An age file sealed for an identity that is not the key picture's.
  const std::string note = "for someone else";
  const std::vector<std::uint8_t> noteBytes(note.begin(), note.end());
  writeBytes(folder / "theirs.age", envelope::sealAgeFile(noteBytes, fixtures::testIdentity(), 10));
  ASSERT_EQ(velmoor(hideInto("theirs.png") + " -m " + at("theirs.age")).exitCode, 0);
  writeText("big.txt", std::string(20000, 'x'));

  struct Case {
    std::string arguments;
    std::string kind;
  };
  const Case cases[] = {
      {"extract -i " + at("plain.png") + " -k " + at("carrier.png") + " -o " + at("out"),
       "no_hidden_file"},
      {"info " + at("carrier.png") + " -k " + at("key.png"), "no_hidden_file"},
      {extractFrom("sealed.png") + " -o " + at("out") + " --passphrase-file " + at("wrong"),
       "wrong_passphrase"},
      {extractFrom("sealed.png") + " -o " + at("out") + " --passphrase-file " + at("missing"),
       "io"},
      // Written as stored when extracted; a listing has nothing to show.
      {extractFrom("theirs.png") + " -o " + at("out") + " --list", "other_recipient"},
      {extractFrom("plain.png") + " -o " + at("secret"), "exists"},
      {hideInto("plain.png") + " -m " + at("secret.txt"), "exists"},
      {hideInto("big.png") + " -m " + at("big.txt"), "too_large"},
      {hideInto("bad.png") + " -m " + at("secret.txt") + " --passphrase-file " + at("missing"),
       "io"},
      {"key-check " + at("secret.txt"), "unreadable_picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const json report = failure(c.arguments);
    EXPECT_EQ(report.value("kind", ""), c.kind) << report.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
  EXPECT_FALSE(std::filesystem::exists(folder / "big.png"));

  // A passphrase file that cannot be read has a headline of its own, before the reason.
  const CommandRun run = velmoor(extractFrom("sealed.png") + " -o " + at("out") +
                                 " --passphrase-file " + at("missing"));
  EXPECT_EQ(run.output.rfind(std::string(runs::text::kPassphraseUnavailable) + "\n" +
                                 (folder / "missing").string() + ": ",
                             0),
            0u)
      << run.output;
  // The run's closing box repeats a cause already shown, and so does its "none was given": one
  // headline, not three.
  EXPECT_EQ(run.output.find(runs::text::kProblemExtracting), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(runs::text::kPassphraseNeeded), std::string::npos) << run.output;

  // An unknown option is named, though a required one is missing too.
  const json usage = failure("extract --bogus", 2);
  EXPECT_EQ(usage.value("kind", ""), "usage");
  EXPECT_NE(usage.value("reason", "").find("--bogus"), std::string::npos) << usage.dump();
  // Standard input in an envelope is restored by the name it is given, so it needs one.
  EXPECT_EQ(failure(hideInto("u.png") + " -m - --envelope < /dev/null", 2).value("kind", ""),
            "usage");
}

TEST_F(FailureReport, TooLargeGivesTheFiguresAndSuggestsAnEnvelopeWhenOneWouldFit) {
  writeText("text.txt", std::string(20000, 'a'));
  json report = failure(hideInto("t.png") + " -m " + at("text.txt"));
  EXPECT_EQ(report["needed_bytes"], 20000);
  EXPECT_EQ(report["needed_at_least"], false);
  EXPECT_EQ(report["fit_bytes"], 7478);
  ASSERT_TRUE(report.contains("envelope_bytes"));
  EXPECT_LT(report["envelope_bytes"].get<int>(), 7478);
  EXPECT_NE(report["reason"].get<std::string>().find("--envelope"), std::string::npos);
  // And hidden that way it fits.
  EXPECT_EQ(velmoor(hideInto("t.png") + " -m " + at("text.txt") + " --envelope").exitCode, 0);

  // Noise does not compress: the envelope's own size after compression, and no suggestion.
  std::vector<std::uint8_t> noise(9000);
  randombytes_buf(noise.data(), noise.size());
  writeBytes(folder / "noise.bin", noise);
  report = failure(hideInto("n.png") + " -m " + at("noise.bin"));
  EXPECT_EQ(report["needed_bytes"], 9000);
  EXPECT_FALSE(report.contains("envelope_bytes"));
  report = failure(hideInto("n.png") + " -m " + at("noise.bin") + " --envelope");
  EXPECT_GT(report["needed_bytes"].get<int>(), 9000);
  EXPECT_EQ(report["needed_at_least"], false);
  EXPECT_NE(report["reason"].get<std::string>().find("after compression"), std::string::npos);

  // From a pipe only what was read is known.
  report = failure(hideInto("p.png") + " -m - < " + at("noise.bin"));
  EXPECT_EQ(report["needed_bytes"], 7480);
  EXPECT_EQ(report["needed_at_least"], true);
}

TEST_F(FailureReport, ARestoreIntoTakenNamesNamesAFewCountsTheRestAndSaysHowToReplace) {
  std::filesystem::create_directories(folder / "many");
  for (int i = 0; i < 8; ++i) writeText("many/f" + std::to_string(i), "x");
  ASSERT_EQ(velmoor(hideInto("many.png") + " -m " + at("many")).exitCode, 0);
  ASSERT_EQ(velmoor(extractFrom("many.png") + " -o " + at("back")).exitCode, 0);

  const CommandRun run = velmoor(extractFrom("many.png") + " -o " + at("back"), true);
  EXPECT_EQ(run.exitCode, 1);
  const std::string shown = run.errors;
  EXPECT_EQ(shown.find(runs::text::kProblemExtracting), std::string::npos) << shown;
  EXPECT_NE(shown.find("8 names are taken in " + (folder / "back").string() +
                       ": \"many/f0\", \"many/f1\", \"many/f2\", \"many/f3\", \"many/f4\" and 3 "
                       "more\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("--force"), std::string::npos) << shown;
  EXPECT_EQ(velmoor(extractFrom("many.png") + " -o " + at("back") + " --force").exitCode, 0);
}

}  // namespace
}  // namespace velmoor::testing
