// SPDX-License-Identifier: GPL-3.0-or-later
// What the reports say: a verdict per test and the caveats, never a promise; JSON that a
// parser reads back to the same readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "analysis/ReportRendering.h"
#include "support/Photos.h"
#include "support/TempFolder.h"

namespace velmoor::analysis {
namespace {

// Python's own JSON parser (Debian's interpreter, not whatever python3 comes first) reads the
// report and prints each expression over it (`d`) as JSON, one a line.
std::string pythonReads(const std::string& json, const std::vector<std::string>& expressions) {
  // Stays in scope until the function returns, by which time pclose has waited for the interpreter
  // to finish with the report.
  testing::TempFolder folder;
  // The stream is a temporary, closed at the end of this statement, so the report is completely on
  // disk before Python opens it.
  std::ofstream(folder / "report.json") << json;
  std::string command =
      "/usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); "
      "[print(json.dumps(eval(e))) for e in sys.argv[2:]]' '" +
      (folder / "report.json").string() + "'";
  // The shell sees each expression in double quotes, so the expressions must write their Python
  // strings in single quotes and avoid double quotes, dollar signs and backticks.
  for (const auto& e : expressions) command += " \"" + e + "\"";
  // Error output joins the pipe, so that a Python traceback turns up in the failure message below.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    output.append(buffer.data(), n);
  // The exit status is zero only if the report parsed and every expression could be evaluated; one
  // bad key fails here with the traceback as its text.
  EXPECT_EQ(::pclose(pipe), 0) << output;
  return output;
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can become.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void expectCaveatsAndNoPromise(const std::string& text) {
  for (const char* caveat : {"clean pictures over short stretches", "Learned detectors",
                             "anyone holding the original picture"})
    EXPECT_NE(text.find(caveat), std::string::npos) << caveat;
  // Searched in lower case, so that the word is also caught at the start of a sentence or in a
  // heading.
  EXPECT_EQ(lowered(text).find("undetectable"), std::string::npos);
}

// The fixed text says what holds for the writing the report is about, and no more.
TEST(Reports, CaveatsSayWhatHoldsForTheWriting) {
  const image::Image carrier = testing::photo("coffee");
  const std::string replacement =
      renderText(predictAfterHiding(carrier, 1024, 1, carrier::Writing::Replacement));
  const std::string matching =
      renderText(predictAfterHiding(carrier, 1024, 1, carrier::Writing::Matching));
  // A plain analysis is given no writing, so its text has to carry the caveats of both; each
  // prediction carries those of its own writing and must leave out the other's.
  const std::string either = renderText(analysePicture(carrier));
  // The phrases are matched literally: rewording the report means changing them here too, or the
  // checks for absence would pass without testing anything.
  constexpr const char* kRsReach = "about 1 KB or more is visible to anyone who knows";
  constexpr const char* kHcfReach = "it flagged 3 of 8 photographs at 10 % of capacity";
  EXPECT_NE(replacement.find(kRsReach), std::string::npos);
  EXPECT_EQ(replacement.find(kHcfReach), std::string::npos);
  EXPECT_EQ(matching.find(kRsReach), std::string::npos);
  EXPECT_NE(matching.find(kHcfReach), std::string::npos);
  EXPECT_NE(either.find(kRsReach), std::string::npos);
  EXPECT_NE(either.find(kHcfReach), std::string::npos);
  EXPECT_EQ(either.find("tests for replaced lowest bits"), std::string::npos);
}

TEST(Reports, TextGivesEveryTestsVerdictAndTheCaveats) {
  const image::Image carrier = testing::photo("astronaut");
  const std::string clean = renderText(analysePicture(carrier));
  // The opposite extreme to the clean photograph: here the lowest bits are random throughout, so
  // some tests must flag it.
  const std::string full =
      renderText(analysePicture(testing::withEveryLowestBitRandom(carrier, 1)));
  for (const std::string& text : {clean, full}) {
    for (const char* name : {"RS analysis, whole picture", "Sample pair analysis, whole picture",
                             "Chi-square run along the layout", "RS over the bottom 26 rows"})
      EXPECT_NE(text.find(name), std::string::npos) << name;
    expectCaveatsAndNoPromise(text);
  }
  EXPECT_NE(clean.find("Verdict: none of these classic tests flags this picture"),
            std::string::npos);
  // Counting the phrase shows that each test has its own line and that no other sentence uses the
  // same words.
  std::size_t unflagged = 0;
  for (auto at = clean.find("not flagged"); at != std::string::npos;
       at = clean.find("not flagged", at + 1))
    ++unflagged;
  EXPECT_EQ(unflagged, kDetectors.size());
  // The number in front is left open; only the sentence about flagging tests is required.
  EXPECT_NE(full.find(" of 7 classic tests flag this picture"), std::string::npos);
  EXPECT_NE(clean.find("Values at 0 or 255 in the bottom 26 rows: "), std::string::npos);
}

TEST(Reports, PredictionTextShowsBeforeAfterAndTheLargestUnflaggedPayloads) {
  const Prediction prediction = predictAfterHiding(testing::photo("astronaut"), 2048);
  const std::string text = renderText(prediction);
  // 320 x 320 pixels of three values hold 307200 bits, or 38400 bytes; the largest file is 22
  // bytes less.
  EXPECT_NE(text.find("Hiding 2048 bytes in this carrier (320 x 320 pixels, takes up to 38378 "
                      "bytes)"),
            std::string::npos);
  // The dereference relies on each test leaving some payload unflagged in this photograph; a test
  // without one holds an empty optional.
  for (const auto& largest : prediction.largestUnflaggedPayload)
    EXPECT_NE(text.find(std::to_string(*largest) + " bytes"), std::string::npos);
  // The verb follows the count: "flags" for one test, "flag" in the full picture's report above.
  EXPECT_NE(text.find("1 of 7 classic tests flags this picture after hiding 2048 bytes:\n"
                      "  RS over the bottom 26 rows."),
            std::string::npos);
  expectCaveatsAndNoPromise(text);
}

// "abs(<path> - <value>) < 1e-4": the JSON keeps four decimals.
std::string near(const std::string& path, const std::optional<double>& value) {
  // The printed value carries six decimals and the JSON four, so the two differ by little more
  // than 0.00005: 0.123456 against 0.1235 is 0.000044 apart. The optional must hold a value; plain
  // doubles convert to one.
  return "abs(" + path + " - " + std::to_string(*value) + ") < 1e-4";
}

TEST(Reports, JsonReadsBackAsTheReadings) {
  const Report report = analysePicture(testing::photo("coffee"));
  const Readings& r = report.readings;
  // An expression with commas evaluates to a tuple and prints as a JSON list, while each near()
  // prints true. The flags are sorted by key, but the thresholds are compared in the order the
  // report writes them, so reordering those keys breaks this test.
  EXPECT_EQ(
      pythonReads(
          renderJson(report),
          {"d['width'], d['height'], d['capacity_bytes']", near("d['rs']['red']", r.rs.channels[0]),
           near("d['rs']['pooled']", r.rs.pooled), near("d['spa']['blue']", r.spa.channels[2]),
           near("d['chi_square_run']", r.chiSquareRun),
           near("d['strip_rs']['green']", r.stripRs.channels[1]), near("d['hcf']", r.hcf),
           near("d['strip_hcf']", r.stripHcf), near("d['strip_clipped']", r.stripClipped),
           "d['strip_rs']['rows'], d['strip_rs']['payload_bytes']", "sorted(d['flagged'].items())",
           "d['thresholds']"}),
      "[400, 300, 44979]\ntrue\ntrue\ntrue\ntrue\ntrue\ntrue\ntrue\ntrue\n[21, 1024]\n"
      "[[\"chi_square_run\", false], [\"clipped_steps\", false], [\"hcf\", false], "
      "[\"rs\", false], [\"spa\", false], [\"strip_hcf\", false], [\"strip_rs\", false]]\n"
      "{\"rs\": 0.11, \"spa\": 0.13, \"chi_square_run\": 1.0, \"strip_rs\": 0.25, "
      "\"hcf\": 0.71, \"strip_hcf\": 0.82, \"clipped_steps\": 1.85}\n");
}

TEST(Reports, PredictionJsonAddsThePredictedReadingsAndLargestPayloads) {
  const Prediction prediction = predictAfterHiding(testing::photo("coffee"), 4000);
  // Indexed in the order of kDetectors, whose first four entries have to match the four keys named
  // in the last expression.
  const auto& largest = prediction.largestUnflaggedPayload;
  // No writing is passed, so the default, "replacement", is expected. The payload asked about must
  // also be the one the strip is measured for, hence 4000 twice.
  EXPECT_EQ(
      pythonReads(renderJson(prediction),
                  {"d['payload_bytes'], d['strip_rs']['payload_bytes']",
                   near("d['rs']['pooled']", prediction.now.readings.rs.pooled),
                   near("d['predicted']['rs']['pooled']", prediction.after.rs.pooled),
                   near("d['predicted']['strip_rs']['pooled']", prediction.after.stripRs.pooled),
                   "d['predicted']['flagged']['strip_rs']", "d['writing'], d['spread']['seeds']",
                   "[d['largest_unflagged_payload'][k] for k in "
                   "('rs', 'spa', 'chi_square_run', 'strip_rs')]"}),
      "[4000, 4000]\ntrue\ntrue\ntrue\ntrue\n[\"replacement\", 5]\n[" +
          std::to_string(*largest[0]) + ", " + std::to_string(*largest[1]) + ", " +
          std::to_string(*largest[2]) + ", " + std::to_string(*largest[3]) + "]\n");
}

TEST(Reports, ReadingsAPictureCannotGiveAreNullAndNoVerdict) {
  // Nine pixels are too few for these readings. The keys must stay in the JSON with null values,
  // so a parser finds the same structure for every picture.
  const Report report = analysePicture(image::Image::truecolour(3, 3));
  EXPECT_EQ(pythonReads(renderJson(report), {"d['rs']", "d['strip_rs']['pooled']"}),
            "{\"red\": null, \"green\": null, \"blue\": null, \"pooled\": null}\nnull\n");
  EXPECT_NE(renderText(report).find("n/a"), std::string::npos);
  EXPECT_NE(renderText(report).find("cannot tell"), std::string::npos);
}

TEST(Reports, HideRunLineGivesTheWrittenPicturesRsReadingAndItsVerdict) {
  // Only the pooled share is set, as the line is built from it and not from the channels.
  ShareReading rs;
  rs.pooled = 0.0734;
  // The share is rounded to three decimals, 0.0734 to 0.073. The two cases lie on either side of
  // the 0.11 that the JSON lists as the RS threshold.
  EXPECT_EQ(renderWrittenRsLine(rs),
            "RS analysis of the picture written: 0.073, not flagged (threshold 0.110)");
  rs.pooled = 0.1234;
  EXPECT_EQ(renderWrittenRsLine(rs),
            "RS analysis of the picture written: 0.123, flagged (threshold 0.110)");
}

}  // namespace
}  // namespace velmoor::analysis
