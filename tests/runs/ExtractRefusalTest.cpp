// SPDX-License-Identifier: GPL-3.0-or-later
// Every refusal of the extract run, and the heads it refuses to trust.
#include "RunsFixture.h"
#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "cipher/Cipher.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

namespace text = runs::text;
using ::testing::ElementsAre;

class ExtractTest : public RunsTest {
 protected:
  // A carrier holding a record whose head was written by hand.
  std::filesystem::path forgedPicture(std::string_view extension, std::int32_t length,
                                      std::size_t bodyBytes = 0) {
    auto record = carrier::buildPayloadRecord(extension, randomBytes(bodyBytes));
    for (int i = 0; i < 4; ++i)
      record[10 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> (8 * i));
    keying::KeyMaterial key;
    key.DeriveKeyMaterial(shared(*image::loadImage(keyPath, image::FormatCode::Png).image));
    key.RebuildKeyMaterial();
    std::vector<std::uint8_t> cipher(record.size());
    cipher::EncipherRecord(record, cipher, key);
    image::Image p = randomPicture(120, 40);
    carrier::EmbedRecord(p, cipher);
    return picture("forged.png", p);
  }

  std::filesystem::path keyPath = keyPicture();
};

TEST_F(ExtractTest, WrongKeyGivesTwoMessagesNoSaveDialogAndNoFile) {
  hide(picture("c.png", randomPicture(120, 60)), keyPath, file("m.bin", randomBytes(40)),
       folder / "s.png");
  const auto before = folder.entries();
  const Recorded seen = extract(folder / "s.png", keyPicture(78), folder / "out");
  EXPECT_THAT(seen.texts(), ElementsAre(text::kNoMessageOrWrongKey, text::kProblemExtracting));
  EXPECT_EQ(seen.messages[0].style, runs::MessageStyle::PlainNotice);
  EXPECT_EQ(seen.messages[1].style, runs::MessageStyle::DialogBox);
  EXPECT_EQ(seen.dialogs.size(), 2u);
  EXPECT_EQ(folder.entries().size(), before.size() + 1);  // only the second key picture
}

TEST_F(ExtractTest, GatesOnPictureThenKeyAndRefusesNarrowPictures) {
  ScriptedExtract view;
  runs::ExtractSession session(view, keyMaterial);
  EXPECT_EQ(session.extractMessageFile(), runs::Outcome::Refused);
  // Too narrow for a record and too small for the adaptive layout.
  view.answers = {picture("narrow.png", randomPicture(89, 11))};
  EXPECT_EQ(session.loadStegImage(), runs::Outcome::Refused);
  EXPECT_EQ(session.extractMessageFile(), runs::Outcome::Refused);
  view.answers = {picture("wide.png", randomPicture(90, 2))};
  EXPECT_EQ(session.loadStegImage(), runs::Outcome::Done);
  EXPECT_EQ(session.extractMessageFile(), runs::Outcome::Refused);
  EXPECT_THAT(view.seen.texts(), ElementsAre(text::kSelectSteg, text::kNoHiddenMessage,
                                             text::kSelectSteg, text::kSelectKey));
}

TEST_F(ExtractTest, CancelledSaveGivesOneMessageAndWritesNothing) {
  hide(picture("c.png", randomPicture(120, 60)), keyPath, file("m.bin", randomBytes(40)),
       folder / "s.png");
  const auto before = folder.entries();
  const Recorded seen = extract(folder / "s.png", keyPath, std::nullopt);
  EXPECT_THAT(seen.texts(), ElementsAre(text::kProblemExtracting));
  EXPECT_EQ(folder.entries(), before);
}

TEST_F(ExtractTest, EmptyMessageComesBackAsAnEmptyFile) {
  hide(picture("c.png", randomPicture(120, 60)), keyPath, file("empty.log", {}), folder / "s.png");
  const Recorded seen = extract(folder / "s.png", keyPath, folder / "out");
  EXPECT_EQ(seen.messages.back().text,
            std::string(text::kExtracted) + (folder / "out.log").string());
  EXPECT_TRUE(std::filesystem::exists(folder / "out.log"));
  EXPECT_EQ(std::filesystem::file_size(folder / "out.log"), 0u);
}

TEST_F(ExtractTest, HeadsThatCannotBeTrustedAreRefusedBeforeTheSaveDialog) {
  const struct {
    const char* name;
    std::string extension;
    std::int32_t length;
    std::string_view message;
  } cases[] = {
      {"separator", "a/b", 3, text::kUnsafeExtension},
      {"control byte", "a\nb", 3, text::kUnsafeExtension},
      {"negative length", "txt", -1, text::kLengthDoesNotFit},
      {"longer than the picture", "txt", 3 * (120 * 40 / 8 - 7), text::kLengthDoesNotFit},
  };
  for (const auto& c : cases) {
    const auto forged = forgedPicture(c.extension, c.length, 3);
    const auto before = folder.entries();
    const Recorded seen = extract(forged, keyPath, folder / "out");
    EXPECT_THAT(seen.texts(), ElementsAre(c.message, text::kProblemExtracting)) << c.name;
    EXPECT_EQ(seen.dialogs.size(), 2u) << c.name;
    EXPECT_EQ(folder.entries(), before) << c.name;
  }
}

TEST_F(ExtractTest, FailedExtractionNeverHarmsAnExistingFile) {
  hide(picture("c.png", randomPicture(120, 60)), keyPath, file("m.bin", randomBytes(40)),
       folder / "s.png");
  writeBytes(folder / "out.bin", {9, 9, 9});
  // The folder is gone by the time the file is written.
  const Recorded seen = extract(folder / "s.png", keyPath, folder / "gone" / "out");
  EXPECT_THAT(seen.texts(), ElementsAre(text::kProblemWriting, text::kProblemExtracting));
  EXPECT_EQ(readBytes(folder / "out.bin"), (std::vector<std::uint8_t>{9, 9, 9}));
  for (const auto& name : folder.entries()) EXPECT_NE(name.front(), '.') << name;

  // The disk fills up while the file is written.
  hide(picture("c2.png", randomPicture(400, 300)), keyPath, file("big.bin", randomBytes(40000)),
       folder / "big.png");
  writeBytes(folder / "out.bin", {9, 9, 9});
  const auto before = folder.entries();
  {
    const FileSizeLimit diskFull(1000);
    EXPECT_THAT(extract(folder / "big.png", keyPath, folder / "out").texts(),
                ElementsAre(text::kProblemWriting, text::kProblemExtracting));
  }
  EXPECT_EQ(readBytes(folder / "out.bin"), (std::vector<std::uint8_t>{9, 9, 9}));
  EXPECT_EQ(folder.entries(), before);
}

}  // namespace
}  // namespace velmoor::testing
