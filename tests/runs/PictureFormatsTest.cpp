// SPDX-License-Identifier: GPL-3.0-or-later
// The file choices' tables and filter texts are literal, exactly as the desktop shows them; the
// registry of formats must agree with them: every extension they name is a format's own extension
// with that format's code, every format the program writes can be chosen for saving, and the image
// layer's look-up by own extension (which the command line uses) chooses what the file choices
// choose.
#include <gtest/gtest.h>

#include <cctype>

#include "image/FormatRegistry.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {
namespace {

using image::Codec;
using image::FormatCode;

// The extensions a filter text names as "*.ext".
std::vector<std::string> extensionsIn(std::string_view filter) {
  std::vector<std::string> extensions;
  for (auto at = filter.find("*."); at != std::string_view::npos; at = filter.find("*.", at + 2)) {
    std::string extension;
    for (auto c = at + 2; c < filter.size() && std::isalnum(static_cast<unsigned char>(filter[c]));
         ++c)
      extension += filter[c];
    extensions.push_back(extension);
  }
  return extensions;
}

bool names(std::string_view filter, std::string_view extension) {
  const auto listed = extensionsIn(filter);
  return std::find(listed.begin(), listed.end(), extension) != listed.end();
}

TEST(PictureFormats, FiltersNameOwnExtensionsOfRegisteredFormats) {
  for (const std::string_view filter : {kPictureFilter, kSaveFilter, kStegFilter}) {
    ASSERT_FALSE(extensionsIn(filter).empty());
    for (const std::string& extension : extensionsIn(filter)) {
      SCOPED_TRACE(extension);
      const Codec* codec = image::findCodecByExtension(extension);
      ASSERT_NE(codec, nullptr);
      EXPECT_EQ(codec->extensions.front(), extension);
      EXPECT_EQ(loadFormatForExtension(extension), codec->code);
      // A JPEG is written only in its own coefficients, never saved from pixels.
      if (filter != kPictureFilter && codec->code != FormatCode::Jpeg) {
        EXPECT_EQ(saveFormatForExtension(extension), codec->code);
        EXPECT_EQ(stegFormatForExtension(extension), codec->code);
      }
    }
  }
}

TEST(PictureFormats, EveryRegisteredFormatCanBeChosenAndEveryWrittenOneSaved) {
  for (const Codec* codec : image::registeredCodecs()) {
    const std::string_view own = codec->extensions.front();
    SCOPED_TRACE(own);
    EXPECT_EQ(loadFormatForExtension(own), codec->code);
    EXPECT_TRUE(names(kPictureFilter, own));
    EXPECT_EQ(names(kSaveFilter, own), codec->canEncode);
    // The jpeg layout writes JPEG photographs, which extraction reads.
    EXPECT_EQ(names(kStegFilter, own), codec->canEncode || codec->code == FormatCode::Jpeg);
    EXPECT_EQ(saveFormatForExtension(own),
              codec->canEncode ? std::optional(codec->code) : std::nullopt);
    // "jpg" is left to recognition by content: the pixels, and for the jpeg layout the file's
    // coefficients.
    EXPECT_EQ(stegFormatForExtension(own), codec->canEncode ? codec->code : FormatCode::Unknown);
  }
}

TEST(PictureFormats, OwnExtensionLookUpChoosesWhatTheFileChoicesChoose) {
  std::vector<std::string> extensions = {"", "txt", "PNG", "Jpg", "TIF"};
  for (const Codec* codec : image::registeredCodecs())
    extensions.insert(extensions.end(), codec->extensions.begin(), codec->extensions.end());
  for (const std::string& extension : extensions)
    EXPECT_EQ(image::formatOfOwnExtension(extension), loadFormatForExtension(extension))
        << extension;
}

}  // namespace
}  // namespace velmoor::runs
