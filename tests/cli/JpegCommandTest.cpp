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
                            {"444", 50, false, 2, true, 1}, {"444", 100, false, 0, false, 1024}};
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
  ASSERT_FALSE(image::saveImage(randomPicture(64, 64, 3), folder / "other.png",
                                image::FormatCode::Png));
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

}  // namespace
}  // namespace velmoor::testing
