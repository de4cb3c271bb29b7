// SPDX-License-Identifier: GPL-3.0-or-later
// The jpeg layout through the command line: a JPEG carrier and a .jpg output hide in the
// photograph's own coefficients, which extract and info find without being told; the written
// file differs from the carrier only in coefficients moved by one, and keeps its markers and
// coding; what cannot be done is refused with its reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/KeyedLayoutCommand.h"
#include "image/JpegCoefficients.h"
#include "support/JpegFiles.h"

namespace velmoor::testing {
namespace {

using nlohmann::json;

struct JpegCase {
  std::string sampling;  // "420", "422", "444" or "grey"
  int quality;
  bool progressive;
  unsigned restartInterval;
  bool passphrase;
  std::size_t messageBytes;
};

class JpegCommand : public KeyedLayoutCommand {
 protected:
  void writeJpeg(const std::string& name, const JpegCase& c) {
    JpegRecipe recipe = withSampling({}, c.sampling);
    recipe.quality = c.quality;
    recipe.progressive = c.progressive;
    recipe.restartInterval = c.restartInterval;
    // An EXIF block and a comment, as a camera and an editor leave them.
    recipe.markers = {{0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42}},
                      {0xFE, {'s', 'h', 'o', 't'}}};
    writeBytes(folder / name, makeJpeg(fixturePhoto("coffee"), recipe));
  }
  image::JpegCoefficients coefficients(const std::string& name) const {
    auto read = image::loadJpegCoefficients(folder / name);
    EXPECT_TRUE(read.coefficients) << read.error;
    return std::move(*read.coefficients);
  }
};

// Everything but the coefficients is as it was; the coefficients that differ differ by one.
void expectOnlyCoefficientsMovedByOne(const image::JpegCoefficients& before,
                                      const image::JpegCoefficients& after) {
  EXPECT_EQ(after.width(), before.width());
  EXPECT_EQ(after.height(), before.height());
  EXPECT_EQ(after.colourSpace(), before.colourSpace());
  EXPECT_EQ(after.isProgressive(), before.isProgressive());
  EXPECT_EQ(after.restartInterval(), before.restartInterval());
  EXPECT_EQ(after.markers(), before.markers());
  ASSERT_EQ(after.planes().size(), before.planes().size());
  std::uint64_t moved = 0;
  for (std::size_t p = 0; p < before.planes().size(); ++p) {
    const auto& b = before.planes()[p];
    const auto& a = after.planes()[p];
    EXPECT_EQ(a.quantization, b.quantization);
    EXPECT_EQ(a.horizontalSampling, b.horizontalSampling);
    EXPECT_EQ(a.verticalSampling, b.verticalSampling);
    ASSERT_EQ(a.coefficients.size(), b.coefficients.size());
    for (std::size_t k = 0; k < a.coefficients.size(); ++k) {
      const int d = a.coefficients[k] - b.coefficients[k];
      ASSERT_LE(std::abs(d), 1) << "component " << p << ", coefficient " << k;
      moved += d != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(moved, 0u);
}

TEST_F(JpegCommand, RoundTripsThroughEveryCodingOfAPhotograph) {
  const JpegCase cases[] = {{"420", 75, false, 0, false, 1},  {"444", 95, true, 0, true, 1024},
                            {"422", 90, true, 0, false, 400}, {"grey", 95, false, 4, true, 1},
                            {"444", 50, false, 2, true, 1},   {"444", 100, false, 0, false, 1024}};
  for (const JpegCase& c : cases) {
    SCOPED_TRACE(c.sampling + " at " + std::to_string(c.quality) +
                 (c.progressive ? ", progressive" : "") + ", " + std::to_string(c.messageBytes));
    writeJpeg("photo.jpg", c);
    writeRandom("m.bin", c.messageBytes);
    const std::string more = c.passphrase ? passphrase() : "";
    const CommandRun hidden = hideIn("photo.jpg", "m.bin", "out.jpg", more + " --force");
    ASSERT_EQ(hidden.exitCode, 0) << hidden.output << hidden.errors;
    const json report = json::parse(hidden.output);
    EXPECT_EQ(report["layout"], "jpeg");
    EXPECT_EQ(report["format"], "JPEG");
    EXPECT_GT(report["carrier"]["jpeg_capacity_bytes"], 0);
    expectOnlyCoefficientsMovedByOne(coefficients("photo.jpg"), coefficients("out.jpg"));

    const CommandRun extracted = extract("out.jpg", "back", more + " --force");
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output << extracted.errors;
    EXPECT_EQ(json::parse(extracted.output)["layout"], "jpeg");
    EXPECT_EQ(readBytes(folder / "back" / "m.bin"), readBytes(folder / "m.bin"));
    const CommandRun info =
        velmoor("info " + at("out.jpg") + " -k " + at("key.png") + " --json " + more, true);
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(json::parse(info.output)["hidden_file"]["layout"], "jpeg");
    if (c.passphrase) {
      const CommandRun without = velmoor("info " + at("out.jpg") + " -k " + at("key.png"));
      EXPECT_EQ(without.exitCode, 1);
      EXPECT_NE(without.output.find("--passphrase"), std::string::npos) << without.output;
    }
  }
}

TEST_F(JpegCommand, TheLargestAcceptedPayloadAndNoMore) {
  writeJpeg("photo.jpg", {"444", 95, false, 0, false, 0});
  const CommandRun info = velmoor("info " + at("photo.jpg") + " --json", true);
  const std::uint64_t most = json::parse(info.output)["jpeg_capacity_bytes"];
  ASSERT_GT(most, 1000u);
  std::uint64_t largest = most;
  for (; largest > 0; largest -= 16) {
    writeRandom("largest.bin", largest);
    const CommandRun run = hideIn("photo.jpg", "largest.bin", "probe.jpg");
    if (run.exitCode == 0) break;
    EXPECT_NE(run.errors.find("Too Large"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(folder / "probe.jpg"));
  }
  ASSERT_GT(largest, most / 2);
  const CommandRun extracted = extract("probe.jpg", "back");
  ASSERT_EQ(extracted.exitCode, 0) << extracted.output << extracted.errors;
  EXPECT_EQ(readBytes(folder / "back" / "largest.bin"), readBytes(folder / "largest.bin"));
}

TEST_F(JpegCommand, CleanPhotographsAndOtherKeysHoldNoHiddenFile) {
  writeJpeg("photo.jpg", {"420", 85, false, 0, false, 0});
  ASSERT_EQ(hideIn("photo.jpg", "secret.txt", "out.jpg").exitCode, 0);
  ASSERT_FALSE(
      image::saveImage(randomPicture(64, 64, 3), folder / "other.png", image::FormatCode::Png));
  for (const auto& [picture, key] : {std::pair{"photo.jpg", "key.png"}, {"out.jpg", "other.png"}}) {
    SCOPED_TRACE(picture);
    const CommandRun info =
        velmoor("info " + at(picture) + " -k " + at(key) + " --json " + passphrase(), true);
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(json::parse(info.output)["hidden_file"]["found"], false);
    const CommandRun run =
        velmoor("extract -i " + at(picture) + " -k " + at(key) + " -o " + at("nothing"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("no hidden file"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "nothing"));
  }
}

TEST_F(JpegCommand, RefusalsSayWhyAndWriteNothing) {
  writeJpeg("photo.jpg", {"420", 85, false, 0, false, 0});
  writeRandom("big.bin", 4000);
  struct Refusal {
    std::string carrier, message, output, more;
    int exitCode;
    std::string said;
  };
  const Refusal refusals[] = {
      {"carrier.png", "secret.txt", "out.jpg", "", 1, "carrier.png: it is not a JPEG file"},
      {"photo.jpg", "secret.txt", "out.png", "", 1, "name a .jpg output"},
      {"photo.jpg", "secret.txt", "out.jpg", "--layout classic", 2, "needs a lossless output"},
      {"photo.jpg", "secret.txt", "out.jpg", "--embed replacement", 2, "lossless output"},
      {"photo.jpg", "secret.txt", "out.png", "--layout jpeg", 2, "name the output .jpg"},
      {"photo.jpg", "big.bin", "out.jpg", "", 1, "fit in this picture"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.output + " " + r.more);
    const CommandRun run = hideIn(r.carrier, r.message, r.output, r.more);
    EXPECT_EQ(run.exitCode, r.exitCode);
    EXPECT_NE(run.errors.find(r.said), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(folder / r.output));
  }
}

// A JPEG file is read in its own coefficients, clean or holding a file, and a prediction hides
// in the jpeg layout; what the pixel report says of decompressed pictures is not said of it.
TEST_F(JpegCommand, AnalyseReadsAJpegFileInItsCoefficients) {
  writeJpeg("photo.jpg", {"420", 85, false, 0, false, 0});
  ASSERT_EQ(hideIn("photo.jpg", "secret.txt", "out.jpg").exitCode, 0);
  for (const std::string picture : {"photo.jpg", "out.jpg"}) {
    SCOPED_TRACE(picture);
    const CommandRun run = velmoor("analyse " + at(picture) + " --json", true);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json report = json::parse(run.output);
    EXPECT_EQ(report["domain"], "dct");
    EXPECT_TRUE(report["jpeg_trace"].is_null());
    EXPECT_FALSE(report.contains("rs"));
    EXPECT_EQ(report["coefficient_chi_square_run"], 0.0);
    EXPECT_TRUE(report["calibrated_histogram"].is_number());
    EXPECT_EQ(
        report["flagged"],
        json::parse(R"({"coefficient_chi_square_run": false, "calibrated_histogram": false})"));
    EXPECT_EQ(report["thresholds"].size(), 2u);
  }
  const CommandRun text = velmoor("analyse " + at("photo.jpg"));
  EXPECT_NE(text.output.find("Classic JPEG attacks on this file's own DCT coefficients"),
            std::string::npos)
      << text.output;
  EXPECT_EQ(text.output.find("Decompressed from a JPEG"), std::string::npos);

  const CommandRun predicted =
      velmoor("analyse " + at("photo.jpg") + " --payload 600 --json", true);
  ASSERT_EQ(predicted.exitCode, 0) << predicted.errors;
  const json prediction = json::parse(predicted.output);
  EXPECT_EQ(prediction["layout"], "jpeg");
  EXPECT_EQ(prediction["domain"], "dct");
  EXPECT_EQ(prediction["payload_bytes"], 600);
  EXPECT_TRUE(prediction["predicted"]["calibrated_histogram"].is_number());
  EXPECT_EQ(prediction["spread"]["seeds"], 3);
  EXPECT_TRUE(prediction["largest_unflagged_payload"].is_null());
}

TEST_F(JpegCommand, AnalyseOfAJpegFileRefusesWhatItCannotPredict) {
  writeJpeg("photo.jpg", {"420", 85, false, 0, false, 0});
  struct Refusal {
    std::string more;
    int exitCode;
    std::string kind;
  };
  const Refusal refusals[] = {{"--payload 600 --layout adaptive", 2, "usage"},
                              {"--payload 600 --embed replacement", 2, "usage"},
                              {"--payload 100000000", 1, "too_large"}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.more);
    const CommandRun run = velmoor("analyse " + at("photo.jpg") + " --json " + r.more, true);
    EXPECT_EQ(run.exitCode, r.exitCode) << run.output;
    EXPECT_EQ(json::parse(run.output)["kind"], r.kind);
  }
}

TEST_F(JpegCommand, EitherCostFunctionHidesAFileThatReadsBack) {
  writeJpeg("photo.jpg", {"444", 90, true, 0, false, 0});
  writeRandom("m.bin", 500);
  struct Costs {
    std::string option, name;
  };
  for (const Costs& c : {Costs{"", "j-uniward"}, Costs{"--jpeg-costs UERD", "uerd"}}) {
    SCOPED_TRACE(c.name);
    const CommandRun hidden = hideIn("photo.jpg", "m.bin", "out.jpg", "--force " + c.option);
    ASSERT_EQ(hidden.exitCode, 0) << hidden.output << hidden.errors;
    EXPECT_EQ(json::parse(hidden.output)["jpeg_costs"], c.name);
    expectOnlyCoefficientsMovedByOne(coefficients("photo.jpg"), coefficients("out.jpg"));
    ASSERT_EQ(extract("out.jpg", "back", "--force").exitCode, 0);
    EXPECT_EQ(readBytes(folder / "back" / "m.bin"), readBytes(folder / "m.bin"));
  }
  const CommandRun unknown = hideIn("photo.jpg", "m.bin", "other.jpg", "--jpeg-costs hill");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(folder / "other.jpg"));
}

// info offers what hide accepts: a JPEG file's pixel capacities are marked as needing
// --allow-jpeg-source; a lossless picture's are not.
TEST_F(JpegCommand, InfoMarksTheCapacitiesHideRefusesForAJpegFile) {
  writeJpeg("photo.jpg", {"420", 85, false, 0, false, 0});
  const json jpeg = json::parse(velmoor("info " + at("photo.jpg") + " --json", true).output);
  EXPECT_EQ(jpeg["pixel_layouts_allowed"], false);
  EXPECT_NE(jpeg["pixel_layouts_reason"].get<std::string>().find("--allow-jpeg-source"),
            std::string::npos);
  const std::string text = velmoor("info " + at("photo.jpg")).output;
  for (const std::string line : {"capacity:", "adaptive:"}) {
    const std::string rest = text.substr(text.find(line));
    EXPECT_NE(rest.substr(0, rest.find('\n')).find("only with --allow-jpeg-source"),
              std::string::npos)
        << text;
  }
  const json lossless = json::parse(velmoor("info " + at("carrier.png") + " --json", true).output);
  EXPECT_FALSE(lossless.contains("pixel_layouts_allowed"));
  EXPECT_EQ(velmoor("info " + at("carrier.png")).output.find("--allow-jpeg-source"),
            std::string::npos);
}

}  // namespace
}  // namespace velmoor::testing
