// SPDX-License-Identifier: GPL-3.0-or-later
// The sample carrier that was once a JPEG: analyse says so, hide refuses it with the reason and
// the way out, and the sample that never was one is taken.
#include "CommandRunner.h"
#include "image/ImageFile.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

const std::string kExamples = std::string(VELMOOR_FIXTURES) + "/../../examples/";

// The JPEG file itself is read in its coefficients: it was not decompressed. Its pixels, saved
// losslessly, carry the trace.
TEST_F(Command, AnalyseTellsPicturesDecompressedFromAJpeg) {
  auto decoded = image::loadImage(kExamples + "carrier.jpg", image::FormatCode::Jpeg);
  ASSERT_TRUE(decoded.image);
  ASSERT_FALSE(image::saveImage(*decoded.image, folder / "decoded.png", image::FormatCode::Png));
  const CommandRun pixels = velmoor("analyse " + at("decoded.png"));
  EXPECT_EQ(pixels.exitCode, 0);
  EXPECT_NE(pixels.output.find("Decompressed from a JPEG: any hide into its pixels is detectable"),
            std::string::npos)
      << pixels.output;
  const CommandRun file = velmoor("analyse '" + kExamples + "carrier.jpg'");
  EXPECT_EQ(file.exitCode, 0);
  EXPECT_EQ(file.output.find("Decompressed from a JPEG"), std::string::npos) << file.output;
  const CommandRun png = velmoor("analyse --json '" + kExamples + "carrier.png'");
  EXPECT_NE(png.output.find("\"origin\": \"no_trace\""), std::string::npos) << png.output;
  EXPECT_NE(png.output.find("\"domain\": \"pixels\""), std::string::npos);
}

TEST_F(Command, HideRefusesTheJpegCarrierUnlessAllowed) {
  const std::string hide = "hide -c '" + kExamples + "carrier.jpg' -k '" + kExamples +
                           "key.jpg' -m '" + kExamples + "message.txt' -o " + at("out.png");
  const CommandRun refused = velmoor(hide, true);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.errors.find(runs::text::kJpegSource), std::string::npos) << refused.errors;
  EXPECT_NE(refused.errors.find("carrier.jpg: it is a JPEG file"), std::string::npos);
  EXPECT_NE(refused.errors.find("--allow-jpeg-source"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
  EXPECT_EQ(velmoor(hide + " --allow-jpeg-source").exitCode, 0);
  EXPECT_EQ(velmoor("hide -c '" + kExamples + "carrier.png' -k '" + kExamples + "key.jpg' -m '" +
                    kExamples + "message.txt' -o " + at("never.png"))
                .exitCode,
            0);
}

}  // namespace
}  // namespace velmoor::testing
