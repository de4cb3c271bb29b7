// SPDX-License-Identifier: GPL-3.0-or-later
// The command line in scripts and pipes: standard input and output, quiet and JSON output,
// output types in any case, and looking into a picture with a key without writing anything.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/CommandRunner.h"

namespace velmoor::testing {
namespace {

using nlohmann::json;

// Builds command lines as strings, runs them through velmoor and judges the exit code, output and
// error text that come back. Passing true as velmoor's second argument keeps the error text in
// run.errors, so run.output holds just what a pipe would receive; otherwise refusals are looked
// for in run.output. Steps within a test share one folder and build on each other: a picture
// hidden first is the input of a later extract, info or analyse. Exit code 1 stands for a request
// that was understood but failed, 2 for options that cannot be used.
class Scripting : public Command {
 protected:
  // The message goes in as given, so that callers can pass "-" for standard input or wrap a file
  // name in at() themselves. The output is always placed in the test folder.
  std::string hideCommand(const std::string& message, const std::string& output) const {
    return "hide --layout classic -c " + at("carrier.png") + " -k " + at("key.png") + " -m " +
           message + " -o " + at(output);
  }
  // Here it is the output that goes in as given: "-" writes to standard output, and a file needs
  // at() from the caller.
  std::string extractCommand(const std::string& picture, const std::string& output) const {
    return "extract -i " + at(picture) + " -k " + at("key.png") + " -o " + output;
  }
};

TEST_F(Scripting, PipesCarryOnlyTheDataBothWays) {
  std::vector<std::uint8_t> message(3000);
  // The multiplication comes before the shift, and the cast keeps the low eight bits: i = 1 gives
  // 7919 >> 3 = 989, stored as 221. The first byte is zero, so a pipe that treated the data as
  // text would be noticed.
  for (std::size_t i = 0; i < message.size(); ++i)
    message[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
  writeBytes(folder / "piped", message);
  CommandRun run =
      velmoor(hideCommand("-", "out.png") + " --name notes.tar.gz", false, folder / "piped");
  ASSERT_EQ(run.exitCode, 0) << run.output;

  // The streams must be kept apart here, because the report about the stored extension would
  // otherwise mix with the message bytes.
  run = velmoor(extractCommand("out.png", "-"), true);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(std::vector<std::uint8_t>(run.output.begin(), run.output.end()), message);
  // Of the name notes.tar.gz only the last extension is stored.
  EXPECT_NE(run.errors.find("stored extension: .gz"), std::string::npos) << run.errors;

  // Without --name a piped message stores no extension.
  ASSERT_EQ(velmoor(hideCommand("-", "plain.png"), false, folder / "piped").exitCode, 0);
  run = velmoor(extractCommand("plain.png", "-"), true);
  EXPECT_NE(run.errors.find("stored extension: (none)"), std::string::npos) << run.errors;

  // A refusal writes nothing at all to the pipe.
  run = velmoor("extract -i " + at("out.png") + " -k " + at("carrier.png") + " -o -", true);
  // The carrier serves as the wrong key here, so the reason may appear in the error text alone.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.output.empty());
  EXPECT_NE(run.errors.find("Invalid Key"), std::string::npos);
}

TEST_F(Scripting, QuietPrintsNothingOnSuccessButStillExplainsFailures) {
  CommandRun run = velmoor(hideCommand(at("secret.txt"), "q.png") + " --quiet");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  // The stored extension is added to the name given, so this run creates back.txt.
  run = velmoor(extractCommand("q.png", at("back")) + " -q");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  // The same command again now meets the file left by the run before, and must refuse and point to
  // --force even when quiet.
  run = velmoor(extractCommand("q.png", at("back")) + " -q");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("--force"), std::string::npos);
}

TEST_F(Scripting, JsonReportsAreOneObjectWithDocumentedFields) {
  CommandRun run = velmoor(hideCommand(at("secret.txt"), "j.bmp") + " --json", true);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  json report = json::parse(run.output);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["format"], "BMP");
  // The three bytes are the whole of secret.txt; the same length comes back from extract below.
  EXPECT_EQ(report["message_length"], 3);
  EXPECT_EQ(report["stored_extension"], "txt");
  EXPECT_EQ(report["sealed"], true);
  EXPECT_EQ(report["carrier"]["capacity_bytes"], 7479);

  run = velmoor(extractCommand("j.bmp", at("back")) + " --json", true);
  report = json::parse(run.output);
  // The report names the file really written, with the stored extension added to the "back" that
  // was asked for.
  EXPECT_EQ(report["output"], (folder / "back.txt").string());
  EXPECT_EQ(report["length"], 3);
  EXPECT_EQ(report["seal"], "verified");

  run = velmoor("info --json " + at("j.bmp"), true);
  report = json::parse(run.output);
  EXPECT_EQ(report["width"], 200);
  EXPECT_EQ(report["bits_per_pixel"], 24);
  EXPECT_EQ(report["grey_scale"], false);
  // The picture does hold a file, but without a key info leaves the field out instead of reporting
  // that nothing was found.
  EXPECT_FALSE(report.contains("hidden_file"));

  run = velmoor("key-check --json " + at("carrier.png"), true);
  EXPECT_EQ(json::parse(run.output)["accepted"], true);

  run = velmoor(hideCommand(at("missing.txt"), "none.png") + " --json", true);
  // A failure still puts a JSON object on standard output, so a script can parse the answer before
  // it looks at the exit code.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(json::parse(run.output)["ok"], false);
}

TEST_F(Scripting, OutputTypesInAnyCaseAndByTheirUsualNames) {
  // An empty format leaves the choice to the extension of the output; the last two names have
  // extensions that do not settle it, so --format does.
  const struct {
    std::string output, format, written;
  } cases[] = {{"a.PNG", "", "PNG"},    {"b.tiff", "", "TIFF"},
               {"c.ppm", "", "PNM"},    {"d.J2K", "", "JPEG 2000 code stream"},
               {"e.out", "tga", "TGA"}, {"f.pic", "bmp", "BMP"}};
  for (const auto& c : cases) {
    const std::string format = c.format.empty() ? "" : " --format " + c.format;
    const CommandRun run =
        velmoor(hideCommand(at("secret.txt"), c.output) + format + " --json", true);
    ASSERT_EQ(run.exitCode, 0) << c.output << ": " << run.errors;
    EXPECT_EQ(json::parse(run.output)["format"], c.written) << c.output;
    // Every round extracts to the same name, so from the second one on -f is needed to replace the
    // file of the round before.
    EXPECT_EQ(velmoor(extractCommand(c.output, at("x")) + " -f").exitCode, 0) << c.output;
  }
  EXPECT_NE(velmoor(hideCommand(at("secret.txt"), "g.jpg")).exitCode, 0);
  // An output that cannot be written is refused before any work, with its reason.
  for (const std::string output : {"missing/h.png", "h.xyz"}) {
    const CommandRun run = velmoor(hideCommand(at("secret.txt"), output));
    EXPECT_EQ(run.exitCode, 1) << output;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the output begins with this text and nothing was printed ahead of it.
    EXPECT_EQ(
        run.output.rfind(" CANNOT Write The Image  \n" + (folder / output).string() + ": ", 0), 0u)
        << run.output;
  }
  EXPECT_EQ(velmoor(hideCommand(at("secret.txt"), "h.png") + " --format jpeg").exitCode, 2);
}

TEST_F(Scripting, InfoWithAKeySaysWhetherAFileIsThereWithoutWritingAnything) {
  ASSERT_EQ(velmoor(hideCommand(at("secret.txt"), "s.png")).exitCode, 0);
  // Taken after the hide, so that s.png is already counted and whatever info might add would show
  // up in the last comparison.
  const auto before = folder.entries();

  CommandRun run = velmoor("info -k " + at("key.png") + " " + at("s.png") + " --json", true);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const json hidden = json::parse(run.output)["hidden_file"];
  EXPECT_EQ(hidden["found"], true);
  EXPECT_EQ(hidden["length"], 3);
  EXPECT_EQ(hidden["stored_extension"], "txt");
  EXPECT_EQ(hidden["seal"], "verified");

  run = velmoor("info -k " + at("key.png") + " " + at("carrier.png"));
  // Finding nothing is exit code 1, which lets a script ask the question without reading the text.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("none for this key"), std::string::npos) << run.output;
  EXPECT_EQ(folder.entries(), before);
}

TEST_F(Scripting, AnalyseReadsAPictureAndPredictsAHide) {
  CommandRun run = velmoor("analyse --json " + at("carrier.png"), true);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  json report = json::parse(run.output);
  for (const char* field : {"rs", "spa", "chi_square_run", "strip_rs", "flagged"})
    EXPECT_TRUE(report.contains(field)) << field;
  // With no payload named there is nothing to predict, so the search result is absent.
  EXPECT_FALSE(report.contains("largest_unflagged_payload"));

  run = velmoor("analyse --json -m " + at("secret.txt") + " " + at("carrier.png"), true);
  report = json::parse(run.output);
  EXPECT_EQ(report["payload_bytes"], 3);
  EXPECT_TRUE(report["predicted"].contains("rs"));
  EXPECT_TRUE(report["largest_unflagged_payload"].contains("strip_rs"));

  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["writing"], "matching");
  run = velmoor("analyse --json --payload 300 --embed replacement " + at("carrier.png"), true);
  // Only run is replaced here. The report still holds the analysis made with -m, and the check for
  // the classic layout below reads that one.
  EXPECT_EQ(json::parse(run.output)["writing"], "replacement");
  EXPECT_EQ(velmoor("analyse --payload 300 --embed sideways " + at("carrier.png")).exitCode, 2);

  // The adaptive layout's prediction: its own layout, no search, the envelope's capacity.
  EXPECT_EQ(report["layout"], "classic");
  run = velmoor("analyse --json --payload 300 --layout adaptive " + at("carrier.png"), true);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  report = json::parse(run.output);
  EXPECT_EQ(report["layout"], "adaptive");
  // The field is present but null, unlike in the analysis without a payload, where it is missing.
  EXPECT_TRUE(report["largest_unflagged_payload"].is_null());
  EXPECT_TRUE(report["spread"]["strip_rs"].contains("low"));
  // Asking info for the limit keeps the test free of a fixed number: one byte more is the smallest
  // payload that must be refused.
  const std::uint64_t most =
      json::parse(velmoor("info --json " + at("carrier.png"), true).output)["adaptive_capacity_bytes"];
  EXPECT_EQ(velmoor("analyse --layout adaptive --payload " + std::to_string(most + 1) + " " +
                    at("carrier.png"))
                .exitCode,
            1);
  // The payload would fit, but the two options exclude each other, hence 2 and not 1.
  EXPECT_EQ(velmoor("analyse --layout adaptive --embed replacement --payload 300 " +
                    at("carrier.png"))
                .exitCode,
            2);

  run = velmoor("analyse " + at("carrier.png"));
  EXPECT_EQ(run.output.find("undetectable"), std::string::npos);
  EXPECT_EQ(velmoor("analyse --payload 999999 " + at("carrier.png")).exitCode, 1);

  // A picture narrower than any carrier: info says so, analyse reports but predicts nothing.
  ASSERT_FALSE(
      image::saveImage(randomPicture(89, 120, 3), folder / "narrow.png", image::FormatCode::Png));
  run = velmoor("info " + at("narrow.png"));
  EXPECT_EQ(run.exitCode, 0);
  // The picture is 89 pixels wide, one short of the limit in the message, and its height of 120 is
  // not the reason.
  EXPECT_NE(run.output.find("capacity:       none: narrower than 90 pixels"), std::string::npos)
      << run.output;
  run = velmoor("analyse --json " + at("narrow.png"), true);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(json::parse(run.output)["capacity_bytes"], 0);
  EXPECT_EQ(velmoor("analyse --payload 10 " + at("narrow.png")).exitCode, 1);

  // The hide run gives the RS reading of the picture it wrote, right after writing the record,
  // and nothing of it when quiet.
  run = velmoor(hideCommand(at("secret.txt"), "p.png"));
  const auto written = run.output.find(" Message Successfully Written \n");
  ASSERT_NE(written, std::string::npos) << run.output;
  // The search for the line break starts at the record, so adding 1 gives the start of the next
  // line: a record at position 40 has its line break at 70, and the analysis must begin at 71.
  // Text in between would break the equality.
  EXPECT_EQ(run.output.find("RS analysis of the picture written: "),
            run.output.find('\n', written) + 1)
      << run.output;
  run = velmoor(hideCommand(at("secret.txt"), "p2.png") + " -q");
  EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace velmoor::testing
