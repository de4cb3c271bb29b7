// SPDX-License-Identifier: GPL-3.0-or-later
// Names that make one file look like another: refused when hiding, restored when read from a
// picture (they are safe on disk), and escaped wherever they are shown.
#include <gtest/gtest.h>

#include <string>

#include "envelope/AgeFile.h"
#include "envelope/Envelope.h"
#include "envelope/EnvelopeFixtures.h"
#include "envelope/MemberName.h"
#include "support/TempFolder.h"

namespace velmoor::envelope {
namespace {

using velmoor::testing::TempFolder;

// "invoice" + U+202E + "fdp.exe" shows as "invoiceexe.pdf" on screens that honour it.
const std::string kOverride = "invoice\u202efdp.exe";

// Each name is given to a real file in a folder. Collecting the folder must succeed, so the
// refusal comes from sealEnvelope, and its reason must name the code point, since the character
// itself may be invisible.
TEST(DeceptiveNames, ControlAndBidirectionalCharactersAreRefusedWhenHiding) {
  struct Case {
    std::string name, codePoint;
  };
  // The cases mix bidirectional marks with a control and a line separator above ASCII. U+0085, for
  // instance, is the two bytes C2 85 in UTF-8, so looking for bytes below 0x20 would not find it.
  for (const Case& c : {Case{kOverride, "U+202E"}, Case{"a\u2066b", "U+2066"},
                        Case{"mark\u200f.txt", "U+200F"}, Case{"arabic\u061cmark", "U+061C"},
                        Case{"next\u0085line", "U+0085"}, Case{"line\u2028break", "U+2028"}}) {
    SCOPED_TRACE(c.codePoint);
    TempFolder temp;
    std::filesystem::create_directory(temp / "in");
    testing::writeBytes(temp / "in" / c.name, {'x'});
    const auto inputs = collectInputs({temp / "in"});
    ASSERT_TRUE(std::holds_alternative<std::vector<EnvelopeInput>>(inputs));
    const auto sealed =
        sealEnvelope(std::get<std::vector<EnvelopeInput>>(inputs), testing::testIdentity());
    ASSERT_TRUE(std::holds_alternative<EnvelopeProblem>(sealed));
    const auto& problem = std::get<EnvelopeProblem>(sealed);
    EXPECT_EQ(problem.kind, ProblemKind::InputUnsupported);
    EXPECT_NE(problem.reason.find(c.codePoint), std::string::npos) << problem.reason;
  }
}

// The archive is built by hand and sealed with sealAgeFile, because sealEnvelope would refuse this
// name. The restored file must exist under exactly the same bytes, with nothing escaped or
// replaced.
TEST(DeceptiveNames, ANameFromAnotherToolIsRestoredAsItIs) {
  TempFolder temp;
  const AgeKey key = testing::testIdentity();
  const auto archive = testing::zstdCompressed(testing::tarFile(kOverride, "MZ"));
  const auto opened = openEnvelope(sealAgeFile(archive, key, 10), key);
  ASSERT_TRUE(std::holds_alternative<OpenedEnvelope>(opened));
  const auto restored = restoreEnvelope(std::get<OpenedEnvelope>(opened), temp / "out");
  ASSERT_TRUE(std::holds_alternative<RestoreReport>(restored));
  EXPECT_TRUE(std::filesystem::exists(temp / "out" / kOverride));
}

TEST(DeceptiveNames, EscapingShowsEveryControlAndLeavesTheRestAlone) {
  struct Case {
    std::string name, shown;
  };
  for (const Case& c :
       {Case{kOverride, "invoice\\u202efdp.exe"}, Case{"\x1b[31mred", "\\u001b[31mred"},
        Case{"tab\there", "tab\\u0009here"}, Case{"del\x7f", "del\\u007f"},
        Case{"isolate\u2068d\u2069", "isolate\\u2068d\\u2069"},
        Case{"back\\u202e", "back\\\\u202e"}, Case{"bad\xff\xc3", "bad\\xff\\xc3"},
        Case{"Grüße – naïve.txt", "Grüße – naïve.txt"},
        Case{"日本語/ファイル", "日本語/ファイル"}}) {
    EXPECT_EQ(escapedName(c.name), c.shown);
  }
}

}  // namespace
}  // namespace velmoor::envelope
