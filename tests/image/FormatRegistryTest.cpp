// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of formats: one entry per code, id and extension, TGA (no magic number) tried last,
// and the look-ups by code, extension and id that the layers above use.
#include <gtest/gtest.h>

#include <set>

#include "image/FormatRegistry.h"

namespace velmoor::image {
namespace {

// The sets outlive the loop over codecs, so insert(...).second turns false when a value repeats
// anywhere in the registry, not just within one codec.
TEST(FormatRegistry, EachCodeIdAndExtensionBelongsToOneFormat) {
  std::set<FormatCode> codes;
  std::set<std::string_view> ids, extensions;
  for (const Codec* codec : registeredCodecs()) {
    SCOPED_TRACE(codec->name);
    EXPECT_NE(codec->code, FormatCode::Unknown);
    EXPECT_TRUE(codes.insert(codec->code).second);
    EXPECT_TRUE(ids.insert(codec->id).second);
    // ASSERT ends the whole test here, so codecs after one without extensions go unchecked.
    ASSERT_FALSE(codec->extensions.empty());
    for (const std::string_view extension : codec->extensions) {
      EXPECT_TRUE(extensions.insert(extension).second) << extension;
      // npos means no character falls outside the set; "PNG" or ".png" would give 0 instead.
      // Keeping to lower case and no dot matters because an extension is stored in one spelling
      // only.
      EXPECT_EQ(extension.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"),
                std::string_view::npos)
          << extension;
    }
    // Pointers are compared, so a look-up must return the registry's own entry, not an equal copy.
    EXPECT_EQ(findCodec(codec->code), codec);
    EXPECT_EQ(findCodecById(codec->id), codec);
  }
  EXPECT_EQ(registeredCodecs().back()->code, FormatCode::Tga);
}

TEST(FormatRegistry, FindsFormatsByAnyOfTheirExtensionsInAnyCase) {
  const std::pair<const char*, FormatCode> known[] = {
      {"png", FormatCode::Png},  {"PNG", FormatCode::Png},   {"tiff", FormatCode::Tiff},
      {"TiF", FormatCode::Tiff}, {"jpeg", FormatCode::Jpeg}, {"J2K", FormatCode::Jpc},
      {"ppm", FormatCode::Pnm},  {"pbm", FormatCode::Pnm}};
  for (const auto& [extension, code] : known) {
    // ASSERT rather than EXPECT, since the next line dereferences the result.
    ASSERT_NE(findCodecByExtension(extension), nullptr) << extension;
    EXPECT_EQ(findCodecByExtension(extension)->code, code) << extension;
  }
  // "pn" and "pngg" are one letter short of and beyond "png", so a look-up matching by prefix
  // would fail here.
  for (const char* unknown : {"", "txt", "pn", "pngg", "jp"})
    EXPECT_EQ(findCodecByExtension(unknown), nullptr) << unknown;
  EXPECT_EQ(findCodec(FormatCode::Unknown), nullptr);
  EXPECT_EQ(findCodecById("tif"), nullptr);  // ids are not extensions
}

// Stricter than findCodecByExtension: "jpeg", "tiff", "j2k" and "ppm" are found there but give
// Unknown here, as does "JPG" for its case alone.
TEST(FormatRegistry, OwnExtensionLookUpIsExactAndLowerCase) {
  EXPECT_EQ(formatOfOwnExtension("jpg"), FormatCode::Jpeg);
  EXPECT_EQ(formatOfOwnExtension("jpc"), FormatCode::Jpc);
  for (const char* other : {"JPG", "jpeg", "tiff", "j2k", "ppm", "", "txt"})
    EXPECT_EQ(formatOfOwnExtension(other), FormatCode::Unknown) << other;
}

TEST(FormatRegistry, ExtensionIsTheTextAfterTheLastDotOfTheName) {
  // The case is kept and the dot dropped. A dot in a folder name does not count, so
  // "dir.d/picture" has no extension, while ".png" gives "png", where
  // std::filesystem::path::extension would give nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"picture.png", "png"}, {"a/b.c/picture.tar.PNG", "PNG"},
      {".png", "png"},        {"picture", ""},
      {"dir.d/picture", ""},  {"picture.", ""}};
  for (const auto& [path, extension] : cases) EXPECT_EQ(extensionOf(path), extension) << path;
}

}  // namespace
}  // namespace velmoor::image
