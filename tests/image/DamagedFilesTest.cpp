// Cut-off and scribbled-over copies of every fixture: an error or a picture, never a crash.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "image/codecs/Codecs.h"

namespace velmoor::image {
namespace {

// Runs the damage check over the fixtures on disk, one test per table row: files in the row's
// folder with its extension are read and handed to the row's codec, which may refuse them only
// with CodecError.
struct FixtureFormat {
  const char* folder;
  const char* extension;
  const Codec& (*codec)();
};

const FixtureFormat kFormats[] = {
    {"bmp", ".bmp", codecs::bmp}, {"pnm", ".pnm", codecs::pnm}, {"ras", ".ras", codecs::ras},
    {"tga", ".tga", codecs::tga}, {"pcx", ".pcx", codecs::pcx},
    {"jp2", ".jp2", codecs::jp2}, {"jp2", ".j2k", codecs::jpc},
    {"png", ".png", codecs::png}, {"gif", ".gif", codecs::gif}, {"jpeg", ".jpg", codecs::jpeg},
    {"tiff", ".tif", codecs::tiff},
};

class DamagedFiles : public ::testing::TestWithParam<FixtureFormat> {};

TEST_P(DamagedFiles, GiveAnErrorOrAPictureNeverACrash) {
  const auto folder = testing::fixturePath(GetParam().folder, "");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != GetParam().extension) continue;
    SCOPED_TRACE(entry.path().filename().string());
    testing::expectDamageIsHandled(GetParam().codec(), testing::readBytes(entry.path()));
    ++files;
  }
  // Without this, an empty folder or a mistyped extension would pass with nothing tested.
  EXPECT_GT(files, 0);
}

// The extension keeps names unique where formats share a folder: the two jp2 rows become jp2_jp2
// and jp2_j2k.
INSTANTIATE_TEST_SUITE_P(Formats, DamagedFiles, ::testing::ValuesIn(kFormats),
                         [](const auto& p) { return testing::testNameOf(std::string(p.param.folder) + p.param.extension); });

}  // namespace
}  // namespace velmoor::image
