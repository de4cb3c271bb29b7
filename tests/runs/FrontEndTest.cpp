// SPDX-License-Identifier: GPL-3.0-or-later
// What the runs tell a front end beyond messages and the status line: the long steps, and the
// files they kept because the front end does not allow replacing them.
#include "RunsFixture.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

namespace text = runs::text;
using ::testing::ElementsAre;
using ::testing::Pair;

TEST_F(RunsTest, LongStepsBeginRightAfterTheirPrompts) {
  const auto key = keyPicture();
  const Recorded hidden = hide(picture("c.png", randomPicture(120, 60)), key,
                               file("m.txt", randomBytes(10)), folder / "s.png");
  EXPECT_THAT(hidden.longSteps,
              ElementsAre(Pair(runs::LongStep::Enciphering, text::kEncryptingPrompt)));
  const Recorded extracted = extract(folder / "s.png", key, folder / "back");
  EXPECT_THAT(extracted.longSteps,
              ElementsAre(Pair(runs::LongStep::Extracting, text::kExtractingPrompt)));
}

// The steps in the order their reports arrived, each once; fails the test if a step's reports do
// not start at 0, rise, and end at 1.
std::vector<runs::LongStep> stepsReported(const Recorded& seen) {
  std::vector<runs::LongStep> steps;
  double last = 1;
  for (const auto& [step, fraction] : seen.progress) {
    if (fraction == 0 && last == 1) {
      steps.push_back(step);
    } else {
      EXPECT_EQ(step, steps.back());
      EXPECT_GT(fraction, last) << "a step's reports rise";
    }
    last = fraction;
  }
  EXPECT_EQ(last, 1) << "the run ends at 100 %";
  return steps;
}

TEST_F(RunsTest, ProgressRisesStepByStepAndEndsAtOneHundredPercent) {
  using enum runs::LongStep;
  const auto key = keyPicture();
  // Large enough for many cipher blocks, so that the enciphering reports more than its ends.
  const Recorded hidden = hide(picture("c.png", randomPicture(400, 300)), key,
                               file("m.txt", randomBytes(40000)), folder / "s.png");
  ASSERT_EQ(hidden.texts().back().rfind(text::kImageSaved, 0), 0u);
  EXPECT_THAT(stepsReported(hidden),
              ElementsAre(Decoding, Decoding, Enciphering, Encoding, Writing, ReadingBack));
  EXPECT_GT(std::count_if(hidden.progress.begin(), hidden.progress.end(),
                          [](const auto& p) { return p.first == Enciphering; }),
            100);

  const Recorded extracted = extract(folder / "s.png", key, folder / "back");
  EXPECT_THAT(stepsReported(extracted), ElementsAre(Decoding, Decoding, Extracting));
}

TEST_F(RunsTest, AnExistingFileIsKeptWhenTheFrontEndDoesNotAllowReplacing) {
  const auto key = keyPicture();
  const auto carrier = picture("c.png", randomPicture(120, 60));
  const auto message = file("m.txt", randomBytes(10));
  hide(carrier, key, message, folder / "s.png");
  writeBytes(folder / "taken.png", {1, 2, 3});
  writeBytes(folder / "back.txt", {4, 5, 6});
  const auto before = folder.entries();

  ScriptedHide hiding;
  hiding.replaces = false;
  hiding.answers = {carrier, key, message, folder / "taken.png"};
  runs::HideSession hideSession(hiding, keyMaterial);
  hideSession.loadOriginalImage();
  hideSession.loadKeyImage();
  EXPECT_EQ(hideSession.loadMessageFile(), runs::Outcome::Refused);
  EXPECT_THAT(hiding.seen.keptFiles, ElementsAre(folder / "taken.png"));
  EXPECT_EQ(hiding.seen.texts().back(), text::kCannotWriteImage);

  ScriptedExtract extracting;
  extracting.replaces = false;
  extracting.answers = {folder / "s.png", key, folder / "back"};
  runs::ExtractSession extractSession(extracting, keyMaterial);
  extractSession.loadStegImage();
  extractSession.loadKeyImage();
  EXPECT_EQ(extractSession.extractMessageFile(), runs::Outcome::Refused);
  EXPECT_THAT(extracting.seen.keptFiles, ElementsAre(folder / "back.txt"));
  EXPECT_THAT(extracting.seen.texts(),
              ElementsAre(text::kProblemWriting, text::kProblemExtracting));

  EXPECT_EQ(readBytes(folder / "taken.png"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(readBytes(folder / "back.txt"), (std::vector<std::uint8_t>{4, 5, 6}));
  EXPECT_EQ(folder.entries(), before);
}

}  // namespace
}  // namespace velmoor::testing
