// Files made to hurt a decoder: impossible or enormous sizes, palette indices past the palette,
// runs past the end, and every input that once crashed a decoder. Each gives a picture or an
// error value; the sanitizer builds turn any out-of-bounds access into a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "CodecTestSupport.h"
#include "image/FormatRegistry.h"
#include "image/ImageFile.h"

namespace velmoor::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

void putBig(Bytes& b, std::size_t at, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i)
    b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
}
void putLittle(Bytes& b, std::size_t at, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i)
    b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
std::size_t find(const Bytes& b, std::initializer_list<std::uint8_t> needle) {
  const auto at = std::search(b.begin(), b.end(), needle.begin(), needle.end());
  if (at == b.end()) throw std::runtime_error("marker not found");
  return static_cast<std::size_t>(at - b.begin());
}
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

Bytes encoded(const Image& picture, FormatCode code) {
  EncodeResult result = encodeImage(picture, code);
  if (!result.error.empty()) throw std::runtime_error(result.error);
  return result.bytes;
}
Bytes smallFile(FormatCode code) { return encoded(testing::randomPicture(7, 5, 3), code); }

// Writes a claimed size into a valid 7 x 5 file of each format.
using SizePatch = std::function<Bytes(std::uint32_t width, std::uint32_t height)>;

Bytes j2kWithSize(Bytes b, std::size_t siz, std::uint32_t w, std::uint32_t h) {
  // SIZ: Xsiz, Ysiz, then the offsets, then one tile as large as the picture.
  putBig(b, siz + 6, w, 4);
  putBig(b, siz + 10, h, 4);
  putBig(b, siz + 22, std::max(w, 1u), 4);
  putBig(b, siz + 26, std::max(h, 1u), 4);
  return b;
}

struct SizeCase {
  const char* format;
  FormatCode code;
  SizePatch patch;
};

const SizeCase kSizeCases[] = {
    {"gif", FormatCode::Gif,
     [](std::uint32_t w, std::uint32_t h) {
       Bytes b = smallFile(FormatCode::Gif);
       putLittle(b, 6, w, 2);  // logical screen
       putLittle(b, 8, h, 2);
       const std::size_t image = find(b, {0x2c, 0, 0, 0, 0, 7, 0, 5, 0});
       putLittle(b, image + 5, w, 2);
       putLittle(b, image + 7, h, 2);
       return b;
     }},
    {"tga", FormatCode::Tga,
     [](std::uint32_t w, std::uint32_t h) {
       Bytes b = smallFile(FormatCode::Tga);
       putLittle(b, 12, w, 2);
       putLittle(b, 14, h, 2);
       return b;
     }},
    {"pnm", FormatCode::Pnm,
     [](std::uint32_t w, std::uint32_t h) {
       const Bytes b = smallFile(FormatCode::Pnm);
       const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
       Bytes out(head.begin(), head.end());
       out.insert(out.end(), b.begin() + static_cast<long>(std::strlen("P6\n7 5\n255\n")), b.end());
       return out;
     }},
    {"png", FormatCode::Png,
     [](std::uint32_t w, std::uint32_t h) {
       Bytes b = smallFile(FormatCode::Png);
       putBig(b, 16, w, 4);
       putBig(b, 20, h, 4);
       putBig(b, 29, crc32(b.data() + 12, 17), 4);
       return b;
     }},
    {"jpeg", FormatCode::Jpeg,
     [](std::uint32_t w, std::uint32_t h) {
       Bytes b = testing::readBytes(testing::fixturePath("jpeg", "colour.jpg"));
       const std::size_t sof = find(b, {0xff, 0xc0});
       putBig(b, sof + 5, h, 2);
       putBig(b, sof + 7, w, 2);
       return b;
     }},
    {"jpc", FormatCode::Jpc,
     [](std::uint32_t w, std::uint32_t h) {
       const Bytes b = smallFile(FormatCode::Jpc);
       return j2kWithSize(b, find(b, {0xff, 0x51}), w, h);
     }},
    {"jp2", FormatCode::Jp2,
     [](std::uint32_t w, std::uint32_t h) {
       Bytes b = smallFile(FormatCode::Jp2);
       const std::size_t ihdr = find(b, {'i', 'h', 'd', 'r'});
       putBig(b, ihdr + 4, h, 4);
       putBig(b, ihdr + 8, w, 4);
       return j2kWithSize(b, find(b, {0xff, 0x4f, 0xff, 0x51}) + 2, w, h);
     }},
};

class ImpossibleSizes : public ::testing::TestWithParam<SizeCase> {};

// Zero sizes and sizes far beyond kMaxPixels (a few bytes claiming gigabytes) are refused with a
// reason, before anything of that size is allocated.
TEST_P(ImpossibleSizes, AreRefusedWithAReason) {
  const SizeCase& c = GetParam();
  if (c.code != FormatCode::Jpeg) {  // the JPEG is a fixture of another size
    ASSERT_TRUE(decodeImage(c.patch(7, 5), c.code).image) << "the patch itself must be harmless";
  }
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {0, 5}, {7, 0}, {65535, 65535}, {100000, 100000}, {1u << 31, 2}};
  // In 16-bit size fields the larger sizes wrap to 34464 and 0: still refused.
  for (const auto& [w, h] : sizes) {
    const LoadResult result = decodeImage(c.patch(w, h), c.code);
    EXPECT_FALSE(result.image) << w << " x " << h;
    EXPECT_FALSE(result.error.empty()) << w << " x " << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImpossibleSizes, ::testing::ValuesIn(kSizeCases),
                         [](const auto& p) { return std::string(p.param.format); });

// A picture whose palette has two entries while its pixels use indices up to 255, written by each
// of our encoders (most copy indices as they are or write the colours they read as; PNG's refuses
// to). Decoders must refuse it, or give a picture whose stray indices read as some colour without
// reading past the palette.
class PaletteIndexOutOfRange : public ::testing::TestWithParam<const Codec*> {};

TEST_P(PaletteIndexOutOfRange, GivesAnErrorOrAPictureThatReadsSafely) {
  Image stray = Image::paletted(16, 16, {{10, 20, 30}, {40, 50, 60}});
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 16; ++x)
      stray.setIndex(x, y, static_cast<std::uint8_t>(16 * y + x));
  const EncodeResult file = encodeImage(stray, GetParam()->code);
  if (!file.error.empty()) GTEST_SKIP() << "the encoder refuses it: " << file.error;
  LoadResult result = decodeImage(file.bytes, GetParam()->code);
  if (!result.image) {
    EXPECT_FALSE(result.error.empty());
    return;
  }
  Image& picture = *result.image;
  EXPECT_EQ(picture.pixel(0, 0), (Colour{10, 20, 30}));
  EXPECT_EQ(picture.pixel(1, 0), (Colour{40, 50, 60}));
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) (void)picture.pixel(x, y);
  picture.promoteToTruecolour();
  EXPECT_EQ(picture.pixel(1, 0), (Colour{40, 50, 60}));
}

INSTANTIATE_TEST_SUITE_P(Formats, PaletteIndexOutOfRange, ::testing::ValuesIn(registeredCodecs()),
                         [](const auto& p) { return std::string(p.param->id); });

// Run-length packets whose runs reach past the last pixel, and files that end inside a packet.
struct RunCase {
  const char* name;
  FormatCode code;
  Bytes bytes;
};

Bytes tgaRle(std::uint8_t type, std::uint8_t bits, Bytes packets) {
  Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, bits, 0};
  b.insert(b.end(), packets.begin(), packets.end());
  return b;
}

const RunCase kRunCases[] = {
    {"tga_run_of_128_in_a_2x2_picture", FormatCode::Tga, tgaRle(10, 24, {0xff, 1, 2, 3})},
    {"tga_raw_packet_past_the_end", FormatCode::Tga, tgaRle(10, 24, {0x7f, 1, 2, 3, 4, 5, 6})},
    {"tga_grey_runs_ending_inside_a_packet", FormatCode::Tga, tgaRle(11, 8, {0x81, 7, 0x85})},
    {"tga_no_packets_at_all", FormatCode::Tga, tgaRle(10, 32, {})},
};

class RunsPastTheEnd : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunsPastTheEnd, StopAtTheLastPixel) {
  const LoadResult result = decodeImage(GetParam().bytes, GetParam().code);
  if (!result.image) {
    EXPECT_FALSE(result.error.empty());
    return;
  }
  EXPECT_EQ(result.image->width(), 2u);
  EXPECT_EQ(result.image->height(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Files, RunsPastTheEnd, ::testing::ValuesIn(kRunCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Inputs the fuzzers once crashed a decoder with, kept as files named ID-WHAT: the id of the
// decoder, or "extract" for the whole extract run. The decoder of its name refuses each with a
// reason; recognition by content never crashes on it either.
std::vector<std::string> keptCrashers() {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::fixturePath("crashers", "")))
    if (entry.path().filename() != "README.md") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Crasher : public ::testing::TestWithParam<std::string> {};

TEST_P(Crasher, IsRefusedCleanly) {
  const std::string& name = GetParam();
  const std::string id = name.substr(0, name.find('-'));
  const Codec* codec = findCodecById(id);
  ASSERT_TRUE(codec || id == "extract") << "crasher names start with a decoder's id";
  const Bytes bytes = testing::readBytes(testing::fixturePath("crashers", name));
  if (codec) {
    const LoadResult own = decodeImage(bytes, codec->code);
    EXPECT_FALSE(own.image);
    EXPECT_FALSE(own.error.empty());
  }
  const LoadResult recognised = decodeImage(bytes, FormatCode::Unknown);
  EXPECT_TRUE(recognised.image || !recognised.error.empty());
}

INSTANTIATE_TEST_SUITE_P(Kept, Crasher, ::testing::ValuesIn(keptCrashers()),
                         [](const auto& p) { return testing::testNameOf(p.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Crasher);

// A huge file that is no picture of the kind asked for is refused from its first bytes, not read
// whole (a sparse file: it costs no disk).
TEST(LargeFiles, ThatAreNoPictureAreRefusedFromTheirFirstBytes) {
  char folder[] = "/tmp/velmoor-huge-XXXXXX";
  ASSERT_TRUE(::mkdtemp(folder));
  const std::filesystem::path huge = std::filesystem::path(folder) / "huge.png";
  { std::ofstream(huge) << "just text"; }
  std::filesystem::resize_file(huge, std::uint64_t{2} << 30);
  EXPECT_EQ(loadImage(huge, FormatCode::Png).error, "not a PNG file");
  EXPECT_EQ(loadImage(huge, FormatCode::Unknown).error, "unrecognised picture format");
  std::filesystem::remove_all(folder);
}

// A few bytes cannot fill the raster they declare: refused before it is allocated.
TEST(SmallFiles, ThatDeclareHugeRastersAreRefusedBeforeAllocating) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0,
                                   0,    13,  'I', 'H', 'D',  'R',  0x07, 0xFF, 0xEA, 0x81,
                                   0,    0,   0,   1,   8,    2,    0,    0,    0};
  png.resize(100);
  EXPECT_EQ(decodeImage(png, FormatCode::Png).error,
            "file declares 134212225x1 pixels but holds 100 bytes");

  const std::string header = "P6\n11585 11585\n255\n";
  const std::vector<std::uint8_t> pnm(header.begin(), header.end());
  EXPECT_EQ(decodeImage(pnm, FormatCode::Pnm).error,
            "file declares 11585x11585 pixels but holds 0 bytes");
}

}  // namespace
}  // namespace velmoor::image
