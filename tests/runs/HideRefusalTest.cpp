// SPDX-License-Identifier: GPL-3.0-or-later
// Every refusal of the hide run: its message, what it leaves behind, and the order of prompts.
#include "RunsFixture.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

namespace text = runs::text;
using ::testing::ElementsAre;

TEST_F(RunsTest, HideAsksForOriginalThenKeyBeforeAnything) {
  ScriptedHide view;
  runs::HideSession session(view, keyMaterial);
  EXPECT_EQ(session.loadMessageFile(), runs::Outcome::Refused);
  view.answers = {picture("c.png", randomPicture(100, 20))};
  session.loadOriginalImage();
  EXPECT_EQ(session.loadMessageFile(), runs::Outcome::Refused);
  EXPECT_THAT(view.seen.texts(), ElementsAre(text::kSelectOriginal,
                                             " Maximum Size of Hide File : 0kb", text::kSelectKey));
  EXPECT_EQ(view.seen.dialogs.size(), 1u);  // no message file dialog was opened
}

TEST_F(RunsTest, CarrierMustBeNinetyPixelsWideWhateverItsHeight) {
  ScriptedHide view;
  runs::HideSession session(view, keyMaterial);
  view.answers = {picture("narrow.png", randomPicture(89, 500))};
  EXPECT_EQ(session.loadOriginalImage(), runs::Outcome::Refused);
  EXPECT_FALSE(session.carrierReady());
  EXPECT_EQ(session.capacityBytes(), 0);
  EXPECT_EQ(session.originalPreview(), nullptr);
  view.answers = {picture("thin.png", randomPicture(90, 1))};
  EXPECT_EQ(session.loadOriginalImage(), runs::Outcome::Done);
  EXPECT_EQ(session.capacityBytes(), 12);
  EXPECT_THAT(view.seen.texts(),
              ElementsAre(text::kNotEnoughSpace, " Maximum Size of Hide File : 0kb"));
}

TEST_F(RunsTest, UnreadablePicturesAndRefusedKeysAreReported) {
  ScriptedHide view;
  runs::HideSession session(view, keyMaterial);
  view.answers = {file("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3}), file("empty.bmp", {}),
                  picture("flat.png", solidPicture(50, 50, {0, 0, 0})), keyPicture()};
  EXPECT_EQ(session.loadOriginalImage(), runs::Outcome::Refused);
  EXPECT_EQ(session.loadKeyImage(), runs::Outcome::Refused);
  EXPECT_EQ(session.loadKeyImage(), runs::Outcome::Refused);
  EXPECT_FALSE(session.keyReady());
  EXPECT_EQ(session.keyImage(), nullptr);
  EXPECT_EQ(session.loadKeyImage(), runs::Outcome::Done);
  EXPECT_TRUE(session.keyReady());
  EXPECT_THAT(view.seen.texts(), ElementsAre(text::kCannotLoad, text::kCannotLoad, text::kPoorKey));
}

TEST_F(RunsTest, FailedReloadsClearTheReadyFlags) {
  ScriptedHide view;
  runs::HideSession session(view, keyMaterial);
  view.answers = {picture("c.png", randomPicture(100, 20)), keyPicture(),
                  file("bad.png", {1, 2, 3}), file("bad2.png", {1, 2, 3})};
  session.loadOriginalImage();
  session.loadKeyImage();
  ASSERT_TRUE(session.carrierReady() && session.keyReady());
  session.loadOriginalImage();
  session.loadKeyImage();
  EXPECT_FALSE(session.carrierReady());
  EXPECT_EQ(session.capacityBytes(), 0);
  EXPECT_FALSE(session.keyReady());
  view.answers = {file("m.txt", {1})};
  EXPECT_EQ(session.loadMessageFile(), runs::Outcome::Refused);
  EXPECT_EQ(view.seen.messages.back().text, text::kSelectOriginal);
}

TEST_F(RunsTest, MessageOfExactlyTheCapacityIsRefusedOneByteLessIsHidden) {
  const auto carrier = picture("c.png", randomPicture(100, 100));  // capacity 3729
  const auto key = keyPicture();
  const auto output = folder / "s.png";
  const Recorded refused = hide(carrier, key, file("big.bin", randomBytes(3729)), output);
  EXPECT_EQ(refused.messages.back().text,
            " Size of File is Too Large :  Maximum Size of Hide File : 3kb");
  EXPECT_FALSE(std::filesystem::exists(output));
  const Recorded hidden = hide(carrier, key, file("fits.bin", randomBytes(3728)), output);
  EXPECT_EQ(hidden.messages.back().text, std::string(text::kImageSaved) + output.string());
}

TEST_F(RunsTest, SuccessfulHideShowsItsPromptsAndMessagesInOrder) {
  const auto output = folder / "s.bmp";
  const Recorded seen = hide(picture("c.png", randomPicture(200, 100)), keyPicture(),
                             file("m.txt", randomBytes(10)), output);
  EXPECT_THAT(seen.texts(), ElementsAre(" Maximum Size of Hide File : 7kb", text::kMessageWritten,
                                        std::string(text::kImageSaved) + output.string()));
  ASSERT_EQ(seen.dialogs.size(), 4u);
  EXPECT_EQ(seen.dialogs[2].title, " Open Message File Which Should Be Hidden ");
  EXPECT_EQ(seen.dialogs[3].title, " Save Image AS ");
  EXPECT_TRUE(seen.dialogs[3].save);
  // While the picture is saved the status line says so, not "Please select destination...".
  const std::vector<std::string> tail(seen.statuses.end() - 6, seen.statuses.end());
  EXPECT_THAT(tail, ElementsAre(text::kBrowseMessagePrompt, text::kEncryptingPrompt, text::kWelcome,
                                text::kSavePrompt, text::kSavingPrompt, text::kWelcome));
}

TEST_F(RunsTest, UnwritableOrUnknownSaveTargetsLeaveNoFileAndKeepAnExistingOne) {
  const auto carrier = picture("c.png", randomPicture(120, 60));
  const auto key = keyPicture();
  const auto message = file("m.bin", randomBytes(50));
  // A JPEG would lose the hidden bits: not in the save table.
  EXPECT_EQ(hide(carrier, key, message, folder / "s.jpg").messages.back().text,
            text::kCannotWriteImage);
  EXPECT_FALSE(std::filesystem::exists(folder / "s.jpg"));
  EXPECT_EQ(hide(carrier, key, message, folder / "missing" / "s.png").messages.back().text,
            text::kCannotWriteImage);

  // The disk fills up while the picture is written: the existing picture stays as it was and
  // no temporary file is left behind.
  writeBytes(folder / "s.png", {1, 2, 3});
  const auto before = folder.entries();
  {
    const FileSizeLimit diskFull(4096);
    EXPECT_EQ(hide(carrier, key, message, folder / "s.png").messages.back().text,
              text::kCannotWriteImage);
  }
  EXPECT_EQ(readBytes(folder / "s.png"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(folder.entries(), before);
}

// What extraction would refuse is refused when hiding, and a UTF-8 extension is stored whole
// characters only, so that the file comes back under a name that makes sense.
TEST_F(RunsTest, HidingStoresOnlyExtensionsThatExtractionAccepts) {
  const auto carrier = picture("c.png", randomPicture(120, 60));
  const auto key = keyPicture();
  const auto output = folder / "s.png";
  for (const std::string name : {"x.a\\b", "x.a\tb", "x.\x7f", "x.\xc2\x9b"}) {
    const Recorded seen = hide(carrier, key, file(name, randomBytes(5)), output);
    ASSERT_FALSE(seen.messages.empty());
    EXPECT_EQ(seen.messages.back().text, text::kMessageExtensionUnsafe) << name;
    EXPECT_EQ(seen.messages.back().reason.rfind((folder / name).string() + ": ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(output)) << name;
  }
  // Bytes past the three stored ones are not stored, so they cannot make it unsafe.
  ASSERT_EQ(hide(carrier, key, file("x.abc\t", {'!'}), output).messages.back().text,
            std::string(text::kImageSaved) + output.string());
  std::filesystem::remove(output);

  const struct {
    std::string extension;
    std::string back;
  } cases[] = {{"\xc3\xa9\xc3\xa9", "\xc3\xa9"},  // two-byte characters: one fits
               {"a\xe2\x82\xac", "a"},            // a three-byte one does not
               {"ab\xa9\xa9", "ab\xa9"}};         // not UTF-8: three bytes as they are
  for (const auto& c : cases) {
    ASSERT_EQ(hide(carrier, key, file("m." + c.extension, {'!'}), output).messages.back().text,
              std::string(text::kImageSaved) + output.string());
    extract(output, key, folder / "back");
    EXPECT_EQ(readBytes(folder / ("back." + c.back)), std::vector<std::uint8_t>{'!'}) << c.back;
    std::filesystem::remove(output);
  }
}

TEST_F(RunsTest, CancellingTheSaveKeepsTheEmbeddedCarrier) {
  ScriptedHide view;
  runs::HideSession session(view, keyMaterial);
  view.answers = {picture("c.png", randomPicture(120, 60)), keyPicture(),
                  file("m.bin", randomBytes(20)), std::nullopt};
  session.loadOriginalImage();
  session.loadKeyImage();
  EXPECT_EQ(session.loadMessageFile(), runs::Outcome::Cancelled);
  EXPECT_EQ(view.seen.statuses.back(), text::kWelcome);
  EXPECT_FALSE(session.savedShown());
  EXPECT_EQ(folder.entries().size(), 3u);  // c.png, the key, m.bin: nothing written
}

// A carrier that is a JPEG file, or a lossless picture of a JPEG's decompressed pixels, would
// betray any hide: the command line refuses both unless told to go on; a picture that was never
// a JPEG is taken.
TEST_F(RunsTest, CarriersDecompressedFromAJpegAreRefusedWhenAsked) {
  const std::filesystem::path jpeg = std::string(VELMOOR_FIXTURES) + "/../../examples/carrier.jpg";
  const auto decoded = image::loadImage(jpeg, image::FormatCode::Jpeg);
  ASSERT_TRUE(decoded.image) << decoded.error;
  const auto lossless = picture("decompressed.png", *decoded.image);
  for (const auto& carrier : {jpeg, lossless}) {
    ScriptedHide view;
    runs::HideSession session(view, keyMaterial);
    session.refuseJpegSources(true);
    view.answers = {carrier};
    EXPECT_EQ(session.loadOriginalImage(), runs::Outcome::Refused) << carrier;
    EXPECT_FALSE(session.carrierReady());
    ASSERT_EQ(view.seen.messages.size(), 1u);
    const runs::Message& refusal = view.seen.messages.back();
    EXPECT_EQ(refusal.text, text::kJpegSource);
    EXPECT_EQ(refusal.reason.rfind(carrier.string() + ": ", 0), 0u) << refusal.reason;
    EXPECT_NE(refusal.reason.find("--allow-jpeg-source"), std::string::npos);
    session.refuseJpegSources(false);
    view.answers = {carrier};
    EXPECT_EQ(session.loadOriginalImage(), runs::Outcome::Done) << carrier;
  }
  ScriptedHide view;
  runs::HideSession session(view, keyMaterial);
  session.refuseJpegSources(true);
  view.answers = {picture("never.png", randomPicture(200, 100))};
  EXPECT_EQ(session.loadOriginalImage(), runs::Outcome::Done);
}

}  // namespace
}  // namespace velmoor::testing
