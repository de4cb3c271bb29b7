// SPDX-License-Identifier: GPL-3.0-or-later
// The seal through the runs: a damaged or altered record is refused before anything is written,
// the unread marker byte changes nothing, and pictures without a seal extract as before.
#include "RunsFixture.h"
#include "carrier/CarrierLayout.h"
#include "carrier/PayloadRecord.h"
#include "cipher/Cipher.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

namespace text = runs::text;
using ::testing::ElementsAre;

// Checks what extraction does when stored record bytes no longer match what was hidden. The
// fixture hides one message in s.png, and the tests flip a single bit in a copy and compare
// messages, notes, dialogs and written files. The last test embeds a record by hand, without a
// seal. Byte positions count from the start of the record: 15 bytes of header, then the message at
// 15 to 91.
constexpr std::size_t kMessageLength = 77;  // record of 92 bytes

class SealedRun : public RunsTest {
 protected:
  void SetUp() override {
    hide(picture("c.png", randomPicture(120, 60, 3)), keyPath, file("m.txt", message),
         folder / "s.png");
  }

  // The hidden picture with the lowest bit of one stored record byte flipped.
  std::filesystem::path withFlippedBit(std::uint64_t byteIndex) {
    image::Image p = *image::loadImage(folder / "s.png", image::FormatCode::Png).image;
    std::array<std::uint8_t, 1> byte;
    carrier::ReadCarrierBytes(p, byteIndex, byte);
    // The flip hits the stored, enciphered byte, as damage to the picture would. The result goes
    // to flipped.png, so s.png stays intact.
    byte[0] ^= 1;
    carrier::writeCarrierBytes(p, byteIndex, byte);
    return picture("flipped.png", p);
  }

  // Written while the fixture is constructed; this works because the base class and its folder
  // already exist by then, and SetUp() runs later.
  std::filesystem::path keyPath = keyPicture();
  std::vector<std::uint8_t> message = randomBytes(kMessageLength);
};

struct Flip {
  const char* field;
  std::uint64_t byteIndex;
};

class FlippedRecordBit : public SealedRun, public ::testing::WithParamInterface<Flip> {};

TEST_P(FlippedRecordBit, IsRefusedBeforeTheSaveDialogAndWritesNothing) {
  const auto flipped = withFlippedBit(GetParam().byteIndex);
  // Listed after flipped.png is written, so that any later difference comes from the extraction.
  const auto before = folder.entries();
  const Recorded seen = extract(flipped, keyPath, folder / "back");
  // A flip in the head may already make it unusable; any other change is the seal's to catch.
  EXPECT_EQ(seen.texts().back(), text::kProblemExtracting);
  // The two dialogs are those for the picture and the key; a third would have asked where to save.
  EXPECT_EQ(seen.dialogs.size(), 2u) << "no save dialog";
  EXPECT_EQ(folder.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Fields, FlippedRecordBit,
                         ::testing::Values(Flip{"extension", 7}, Flip{"length", 11},
                                           Flip{"firstBody", 15}, Flip{"body", 50},
                                           Flip{"lastRecordByte", kMessageLength + 14}),
                         [](const auto& param) { return std::string(param.param.field); });

TEST_F(SealedRun, BodyFlipIsNamedAsDamage) {
  const Recorded seen = extract(withFlippedBit(40), keyPath, folder / "back");
  EXPECT_THAT(seen.texts(), ElementsAre(text::kSealBroken, text::kProblemExtracting));
  EXPECT_EQ(seen.messages[0].style, runs::MessageStyle::PlainNotice);
}

// Byte 14 is the last of the header. The seal still verifies after the flip, so a change there
// must not count as damage.
TEST_F(SealedRun, UnreadMarkerByteChangesNothing) {
  const Recorded seen = extract(withFlippedBit(14), keyPath, folder / "back");
  EXPECT_FALSE(seen.messages.back().failure) << ::testing::PrintToString(seen.texts());
  EXPECT_THAT(seen.notes, ElementsAre(text::kSealVerified));
  EXPECT_EQ(readBytes(folder / "back.txt"), message);
}

// The fixture hid with seed 77. With another key the run refuses before it notes any seal verdict,
// so the user is told of the key and not of damage.
TEST_F(SealedRun, WrongKeyKeepsItsOwnRefusal) {
  const Recorded seen = extract(folder / "s.png", keyPicture(78), folder / "back");
  EXPECT_THAT(seen.texts(), ElementsAre(text::kNoMessageOrWrongKey, text::kProblemExtracting));
  EXPECT_TRUE(seen.notes.empty());
}

// Record byte 40 is message byte 25. The length field is intact, so the file keeps its 77 bytes
// but not its content, and the warning is shown even though the run ends in Done.
TEST_F(SealedRun, BrokenSealCanBeOverriddenWithAWarning) {
  ScriptedExtract view;
  view.answers = {withFlippedBit(40), keyPath, folder / "back"};
  runs::ExtractSession session(view, keyMaterial);
  session.ignoreBrokenSeal(true);
  session.loadStegImage();
  session.loadKeyImage();
  EXPECT_EQ(session.extractMessageFile(), runs::Outcome::Done);
  EXPECT_EQ(session.sealVerdict(), carrier::SealVerdict::Broken);
  EXPECT_EQ(view.seen.texts().front(), text::kSealBroken);
  const auto written = readBytes(folder / "back.txt");
  EXPECT_EQ(written.size(), message.size());
  EXPECT_NE(written, message);
}

TEST_F(RunsTest, PictureWithoutASealExtractsAsBefore) {
  // What any other implementation of the format writes: the record and nothing else.
  const auto key = keyPicture();
  // A separate key material does the enciphering, so extraction has to derive the same keys from
  // the picture file by itself.
  keying::KeyMaterial material;
  material.DeriveKeyMaterial(shared(*image::loadImage(key, image::FormatCode::Png).image));
  material.RebuildKeyMaterial();
  const auto message = randomBytes(300);
  const auto record = carrier::buildPayloadRecord("bin", message);
  std::vector<std::uint8_t> ciphertext(record.size());
  cipher::EncipherRecord(record, ciphertext, material);
  image::Image plain = randomPicture(120, 60, 4);
  // Only the record's bytes are embedded. The rest of the carrier keeps its random pixels, which
  // must be reported as not sealed and not as a broken seal.
  carrier::EmbedRecord(plain, ciphertext);

  const Recorded seen = extract(picture("plain.png", plain), key, folder / "back");
  EXPECT_FALSE(seen.messages.back().failure) << ::testing::PrintToString(seen.texts());
  EXPECT_THAT(seen.notes, ElementsAre(text::kNotSealed));
  EXPECT_EQ(readBytes(folder / "back.bin"), message);
}

}  // namespace
}  // namespace velmoor::testing
