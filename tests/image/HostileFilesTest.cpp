// SPDX-License-Identifier: GPL-3.0-or-later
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

// SIZ: Xsiz, Ysiz, then the offsets, then the tiles' size: as large as the picture unless given.
Bytes j2kWithSize(Bytes b, std::size_t siz, std::uint32_t w, std::uint32_t h,
                  std::uint32_t tile = 0) {
  putBig(b, siz + 6, w, 4);
  putBig(b, siz + 10, h, 4);
  putBig(b, siz + 22, tile ? tile : std::max(w, 1u), 4);
  putBig(b, siz + 26, tile ? tile : std::max(h, 1u), 4);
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

// Every format asked for by name refuses a huge file that is none of its kind from its first
// bytes, as it refuses those bytes alone: the kind of the refusal decides, whatever its words. The
// file is a byte over the largest read whole, so reading it whole would end in another reason.
class LargeFileOfAnotherKind : public ::testing::TestWithParam<const Codec*> {};

TEST_P(LargeFileOfAnotherKind, IsRefusedFromItsFirstBytes) {
  const Codec& codec = *GetParam();
  const std::string text = "just text";
  Bytes head(4096, 0);
  std::copy(text.begin(), text.end(), head.begin());
  try {
    codec.decode(head);
    ADD_FAILURE() << "decoded";
  } catch (const CodecError& e) {
    EXPECT_EQ(e.kind(), CodecErrorKind::NotThisFormat) << e.what();
  }
  char folder[] = "/tmp/velmoor-huge-XXXXXX";
  ASSERT_TRUE(::mkdtemp(folder));
  const std::filesystem::path huge = std::filesystem::path(folder) / "huge";
  { std::ofstream(huge) << text; }
  std::filesystem::resize_file(huge, (std::uint64_t{2} << 30) + 1);
  EXPECT_EQ(loadImage(huge, codec.code).error, decodeImage(head, codec.code).error);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Formats, LargeFileOfAnotherKind, ::testing::ValuesIn(registeredCodecs()),
                         [](const auto& p) { return std::string(p.param->id); });

// The other kinds, each where a refusal says it plainly.
TEST(CodecErrorKinds, NameWhatWentWrong) {
  const auto kindOf = [](const std::function<void()>& attempt) -> std::optional<CodecErrorKind> {
    try {
      attempt();
    } catch (const CodecError& e) {
      return e.kind();
    }
    return std::nullopt;
  };
  Bytes cut = smallFile(FormatCode::Bmp);
  cut.resize(cut.size() / 2);
  EXPECT_EQ(kindOf([&] { findCodec(FormatCode::Bmp)->decode(cut); }), CodecErrorKind::Truncated);
  EXPECT_EQ(kindOf([] { checkDimensions(100000, 100000); }), CodecErrorKind::TooLarge);
  EXPECT_EQ(kindOf([] { checkDimensions(0, 5); }), CodecErrorKind::Corrupt);
  EXPECT_EQ(kindOf([] { findCodec(FormatCode::Jpeg)->encode(testing::randomPicture(2, 2, 1)); }),
            CodecErrorKind::Unsupported);
}

// Sets tags of a TIFF's first directory that hold one SHORT or LONG value.
Bytes tiffWithTags(Bytes b, std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> tags) {
  const bool little = b.at(0) == 'I';
  const auto get = [&](std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
      const std::uint32_t byte = b.at(at + static_cast<std::size_t>(i));
      v |= little ? byte << (8 * i) : byte << (8 * (width - 1 - i));
    }
    return v;
  };
  const std::size_t directory = get(4, 4);
  for (std::size_t e = directory + 2; e < directory + 2 + 12 * get(directory, 2); e += 12)
    for (const auto& [tag, value] : tags)
      if (get(e, 2) == tag)
        (little ? putLittle : putBig)(b, e + 8, value, get(e + 2, 2) == 3 ? 2 : 4);
  return b;
}

Bytes gifWithSizes(bool image, std::uint32_t w, std::uint32_t h) {
  Bytes b = encoded(Image::paletted(7, 5, {{10, 20, 30}, {40, 50, 60}}), FormatCode::Gif);
  putLittle(b, 6, w, 2);
  putLittle(b, 8, h, 2);
  if (image) {
    const std::size_t at = find(b, {0x2c, 0, 0, 0, 0, 7, 0, 5, 0});
    putLittle(b, at + 5, w, 2);
    putLittle(b, at + 7, h, 2);
  }
  return b;
}

Bytes jpegWithSize(const char* fixture, std::uint32_t w, std::uint32_t h) {
  Bytes b = testing::readBytes(testing::fixturePath("jpeg", fixture));
  std::size_t sof = 2;
  while (b.at(sof) != 0xff || (b.at(sof + 1) != 0xc0 && b.at(sof + 1) != 0xc2)) ++sof;
  putBig(b, sof + 5, h, 2);
  putBig(b, sof + 7, w, 2);
  return b;
}

constexpr std::uint32_t kSide = 11585;  // kSide x kSide is just within kMaxPixels

Bytes hugeTiff(Bytes b, bool oneStrip) {
  if (oneStrip) return tiffWithTags(std::move(b), {{256, kSide}, {257, kSide}, {278, kSide}});
  return tiffWithTags(std::move(b), {{256, kSide}, {257, kSide}});
}

struct UnfillableCase {
  const char* name;
  FormatCode code;
  std::function<Bytes()> make;
  std::string declared = std::to_string(kSide) + "x" + std::to_string(kSide);
  std::string otherReason = {};  // when not "file declares ... pixels but holds ... bytes"
};

const UnfillableCase kUnfillableCases[] = {
    {"png", FormatCode::Png,
     [] {
       Bytes png = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                    'R',  0x07, 0xFF, 0xEA, 0x81, 0,    0,    0,    1, 8, 2, 0,  0,   0};
       png.resize(100);
       return png;
     },
     "134212225x1"},
    {"pnm", FormatCode::Pnm,
     [] {
       const std::string header = "P6\n11585 11585\n255\n";
       return Bytes(header.begin(), header.end());
     },
     "", "file declares 11585x11585 pixels but holds 0 bytes"},  // the bytes after the header
    {"tiff_uncompressed", FormatCode::Tiff,
     [] { return hugeTiff(smallFile(FormatCode::Tiff), true); }},
    {"tiff_lzw", FormatCode::Tiff,
     [] {
       return hugeTiff(testing::readBytes(testing::fixturePath("tiff", "rgb8-lzw.tif")), true);
     }},
    {"tiff_deflate", FormatCode::Tiff,
     [] {
       return hugeTiff(testing::readBytes(testing::fixturePath("tiff", "rgb8-zip.tif")), true);
     }},
    {"tiff_strips_without_data", FormatCode::Tiff,
     [] { return hugeTiff(smallFile(FormatCode::Tiff), false); }, "",
     "TIFF: a strip or tile holds no data"},
    {"gif_image_and_screen", FormatCode::Gif, [] { return gifWithSizes(true, kSide, kSide); }},
    {"gif_screen", FormatCode::Gif, [] { return gifWithSizes(false, kSide, kSide); }},
    {"jpeg_sequential", FormatCode::Jpeg, [] { return jpegWithSize("colour.jpg", kSide, kSide); }},
    {"jpeg_progressive", FormatCode::Jpeg,
     [] { return jpegWithSize("progressive.jpg", kSide, kSide); }},
    {"jpc_missing_tiles", FormatCode::Jpc,
     [] {
       const Bytes b = smallFile(FormatCode::Jpc);
       return j2kWithSize(b, find(b, {0xff, 0x51}), kSide, kSide, 1024);
     }},
    {"jp2_missing_tiles", FormatCode::Jp2,
     [] {
       Bytes b = smallFile(FormatCode::Jp2);
       const std::size_t ihdr = find(b, {'i', 'h', 'd', 'r'});
       putBig(b, ihdr + 4, kSide, 4);
       putBig(b, ihdr + 8, kSide, 4);
       return j2kWithSize(b, find(b, {0xff, 0x4f, 0xff, 0x51}) + 2, kSide, kSide, 1024);
     }},
    {"jpc_tile_part_cut_short", FormatCode::Jpc,
     [] {
       Bytes b = encoded(testing::randomPicture(64, 64, 4), FormatCode::Jpc);
       b.resize(b.size() * 2 / 3);
       return b;
     },
     "64x64"},
};

void PrintTo(const UnfillableCase& c, std::ostream* os) { *os << c.name; }

class UnfillableRasters : public ::testing::TestWithParam<UnfillableCase> {};

// A few bytes cannot fill the raster they declare: refused, with the file's size, before the
// raster is allocated (or, for JPEG 2000, before tiles the stream lacks are made up as empty).
TEST_P(UnfillableRasters, AreRefusedBeforeAllocating) {
  const UnfillableCase& c = GetParam();
  const Bytes bytes = c.make();
  const std::string reason = !c.otherReason.empty()
                                 ? c.otherReason
                                 : "file declares " + c.declared + " pixels but holds " +
                                       std::to_string(bytes.size()) + " bytes";
  EXPECT_EQ(decodeImage(bytes, c.code).error, reason);
}

INSTANTIATE_TEST_SUITE_P(Files, UnfillableRasters, ::testing::ValuesIn(kUnfillableCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace velmoor::image
