// SPDX-License-Identifier: GPL-3.0-or-later
// Hide then extract through the runs: every save format, message lengths around every unit and
// group boundary, carriers whose rows end inside a group.
#include <algorithm>

#include "RunsFixture.h"
#include "carrier/Seal.h"
#include "image/FormatRegistry.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

// Runs whole hide and extract sessions through real files in a temporary folder and compares the
// bytes that come back with those that went in. A table of formats, picture sizes and message
// lengths drives the parameterized test; the single tests after it cover output names, palette
// carriers, views without pictures, repeated extraction and an .age file that is no envelope. In
// each, the hide must have saved its picture before extraction opens that path with the same key.
struct RoundTrip {
  std::string_view format;  // the extension of the saved picture
  std::uint32_t width, height;
  std::size_t messageLength;
};

class HideThenExtract : public RunsTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(HideThenExtract, GivesTheFileBackUnchanged) {
  const RoundTrip c = GetParam();
  const auto message = randomBytes(c.messageLength, static_cast<std::uint32_t>(c.messageLength));
  const auto carrier = picture("carrier.png", randomPicture(c.width, c.height, 5));
  const auto key = keyPicture();
  const auto output = folder / ("stego." + std::string(c.format));
  const Recorded hidden = hide(carrier, key, file("secret.dat", message), output);
  ASSERT_EQ(hidden.messages.back().text, std::string(runs::text::kImageSaved) + output.string())
      << ::testing::PrintToString(hidden.texts());

  const Recorded extracted = extract(output, key, folder / "back");
  ASSERT_FALSE(extracted.messages.back().failure) << ::testing::PrintToString(extracted.texts());
  EXPECT_EQ(readBytes(folder / "back.dat"), message);

  // Sealed whenever the record leaves the seal's place free, and the seal survives the format.
  const bool sealed = carrier::sealFits(c.width, c.height, c.messageLength + 15);
  // The record is the message plus 15 bytes, so a message of 1000 asks whether a seal fits beside
  // 1015. The hide warns once if it does not, and extraction must come to the same verdict.
  EXPECT_EQ(std::ranges::count(hidden.texts(), runs::text::kHiddenWithoutSeal), sealed ? 0 : 1);
  EXPECT_THAT(extracted.notes,
              ::testing::ElementsAre(sealed ? runs::text::kSealVerified : runs::text::kNotSealed));
}

std::vector<RoundTrip> cases() {
  std::vector<RoundTrip> all;
  for (const image::Codec* codec : image::registeredCodecs())
    if (codec->canEncode)
      for (const std::size_t length : {0, 1, 2, 255, 256, 257, 1000})
        all.push_back({codec->extensions.front(), 97, 61, length});
  // Rows of exactly twelve groups, the smallest carrier full to the last byte, a tall one.
  all.push_back({"png", 96, 4, 22});
  // 90 pixels hold 11 whole groups of eight, and 3 * (11 - 7) - 1 = 11 bytes; the last two pixels
  // belong to no group.
  all.push_back({"bmp", 90, 1, 11});
  // 30000 pixels make 3750 groups, so the message is 3 * 3743 - 1 = 11228 bytes. Rows of 100 end
  // four pixels into a group, which then runs on into the next row.
  all.push_back({"png", 100, 300, 3 * (100 * 300 / 8 - 7) - 1});
  return all;
}

// Builds names such as png_97x61_255. GoogleTest wants them unique and free of punctuation, so a
// new case must differ in format, size or length.
INSTANTIATE_TEST_SUITE_P(Formats, HideThenExtract, ::testing::ValuesIn(cases()),
                         [](const auto& param) {
                           return std::string(param.param.format) + "_" +
                                  std::to_string(param.param.width) + "x" +
                                  std::to_string(param.param.height) + "_" +
                                  std::to_string(param.param.messageLength);
                         });

// The stored extension is added unless the chosen name already ends in it, whatever its case:
// report.old becomes report.old.txt, but report.TXT stays. Only three characters are stored, so
// photo.jpeg comes back as p.jpe, and a message without an extension adds nothing.
TEST_F(RunsTest, ExtractedNameIsTheChosenPathEndingInTheStoredExtension) {
  const auto carrier = picture("carrier.png", randomPicture(120, 40));
  const auto key = keyPicture();
  const struct {
    const char* messageName;
    const char* chosen;
    const char* written;
  } cases[] = {{"notes.txt", "report.txt", "report.txt"},
               {"notes.txt", "report.TXT", "report.TXT"},
               {"notes.txt", "report.old", "report.old.txt"},
               {"notes.txt", "report", "report.txt"},
               {"Makefile", "build", "build"},
               {"photo.jpeg", "p", "p.jpe"}};
  for (const auto& c : cases) {
    hide(carrier, key, file(c.messageName, {1, 2, 3}), folder / "s.png");
    extract(folder / "s.png", key, folder / c.chosen);
    EXPECT_EQ(readBytes(folder / c.written), (std::vector<std::uint8_t>{1, 2, 3})) << c.written;
  }
}

// Flipping lowest bits channel by channel gives colours whose red, green and blue differ, and a
// palette of 256 greys has no entry for those.
TEST_F(RunsTest, GreyCarrierIsPromotedSoTheMessageSurvives) {
  image::Image grey = image::Image::paletted(120, 50, [] {
    std::vector<image::Colour> p;
    // The counter is an int because a std::uint8_t wraps from 255 to 0 and would never end the
    // loop.
    for (int i = 0; i < 256; ++i)
      p.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                   static_cast<std::uint8_t>(i)});
    return p;
  }());
  for (std::uint32_t y = 0; y < 50; ++y)
    for (std::uint32_t x = 0; x < 120; ++x) grey.setIndex(x, y, static_cast<std::uint8_t>(x * y));
  const auto key = keyPicture();
  const auto message = randomBytes(300);
  hide(picture("grey.png", grey), key, file("m.bin", message), folder / "s.png");
  const Recorded extracted = extract(folder / "s.png", key, folder / "back");
  EXPECT_FALSE(extracted.messages.back().failure) << ::testing::PrintToString(extracted.texts());
  EXPECT_EQ(readBytes(folder / "back.bin"), message);
}

// The session is driven by hand because the fixture's hide() leaves drawsPictures true and does
// not expose the session, whose preview is checked here.
TEST_F(RunsTest, FrontEndsWithoutPicturesGetNoPreviewCopyAndTheSameResult) {
  ScriptedHide view;
  view.drawsPictures = false;
  const auto key = keyPicture();
  const auto message = randomBytes(500);
  view.answers = {picture("c.png", randomPicture(120, 60)), key, file("m.bin", message),
                  folder / "s.bmp"};
  runs::HideSession session(view, keyMaterial);
  session.loadOriginalImage();
  EXPECT_EQ(session.originalPreview(), nullptr);
  session.loadKeyImage();
  EXPECT_EQ(session.loadMessageFile(), runs::Outcome::Done);
  extract(folder / "s.bmp", key, folder / "back");
  EXPECT_EQ(readBytes(folder / "back.bin"), message);
}

TEST_F(RunsTest, ExtractingTwiceWritesTheSameBytes) {
  const auto key = keyPicture();
  const auto message = randomBytes(700);
  hide(picture("c.png", randomPicture(150, 60)), key, file("m.bin", message), folder / "s.pnm");
  ScriptedExtract view;
  // Picture and key are asked for once, then each extraction takes one output path. Both run on
  // the same loaded state, so the first must leave it fit for the second.
  view.answers = {folder / "s.pnm", key, folder / "one", folder / "two"};
  runs::ExtractSession session(view, keyMaterial);
  session.loadStegImage();
  session.loadKeyImage();
  EXPECT_EQ(session.extractMessageFile(), runs::Outcome::Done);
  EXPECT_EQ(session.extractMessageFile(), runs::Outcome::Done);
  EXPECT_EQ(readBytes(folder / "one.bin"), message);
  EXPECT_EQ(readBytes(folder / "two.bin"), message);
}

// A file stored as .age that is no age file is written as it is by runs that open envelopes:
// the body deciphered to look for an envelope's header is the one written, not deciphered twice.
TEST_F(RunsTest, AgeFileThatIsNoEnvelopeIsWrittenAsItIs) {
  const auto message = randomBytes(500);
  const auto key = keyPicture();
  const auto stego = folder / "stego.png";
  hide(picture("carrier.png", randomPicture(97, 61, 5)), key, file("notes.age", message), stego);
  for (const auto handling :
       {runs::EnvelopeHandling::Open, runs::EnvelopeHandling::OpenOrKeepSealed}) {
    // Answers are used up as they are taken, so each handling needs its own view and session. No
    // passphrase is scripted: a question for one would be declined.
    ScriptedExtract view;
    view.answers = {stego, key, folder / "back"};
    runs::ExtractSession session(view, keyMaterial);
    session.handleEnvelopes(handling);
    session.loadStegImage();
    session.loadKeyImage();
    EXPECT_EQ(session.extractMessageFile(), runs::Outcome::Done);
    EXPECT_EQ(readBytes(folder / "back.age"), message);
  }
}

}  // namespace
}  // namespace velmoor::testing
