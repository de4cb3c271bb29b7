// SPDX-License-Identifier: GPL-3.0-or-later
// GIF pictures through giflib, read from and written to memory.
//
// Loading composes every image of the file onto the logical screen in file order; a pixel that
// is transparent in a later image leaves what lies below (disposal methods are not applied, as
// the file is read as one still picture); the first image's transparent entry is the picture's
// transparent colour. One colour table in play gives a palette picture,
// several give a 24-bit one. A 24-bit picture is saved as tiles of at most 17 x 15 = 255 pixels,
// each with its own local colour table, so every colour survives.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "image/codecs/Codecs.h"
#include "image/codecs/ExpansionBounds.h"

namespace velmoor::image::codecs {
namespace {

constexpr std::uint32_t kTileWidth = 17;
constexpr std::uint32_t kTileHeight = 15;

struct MemoryInput {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

int readInput(GifFileType* gif, GifByteType* into, int count) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n = std::min(static_cast<std::size_t>(count), in->bytes.size() - in->position);
  std::memcpy(into, in->bytes.data() + in->position, n);
  in->position += n;
  return static_cast<int>(n);
}

int writeOutput(GifFileType* gif, const GifByteType* from, int count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), from, from + count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return count;
}

std::string reason(int error) {
  const char* text = GifErrorString(error);
  return std::string("GIF: ") + (text ? text : "unreadable");
}

struct DecoderCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

std::vector<Colour> coloursOf(const ColorMapObject* map) {
  std::vector<Colour> colours;
  for (int i = 0; i < map->ColorCount; ++i)
    colours.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return colours;
}

// One image of the file: its rectangle on the screen, indices top row first, its colours.
struct Frame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<Colour> colours;
  int tableBits = 8;
  bool localTable = false;
  int transparentIndex = NO_TRANSPARENT_COLOR;
};

class GifReader {
 public:
  explicit GifReader(std::span<const std::uint8_t> bytes) : input_{bytes} {
    int error = 0;
    gif_.reset(DGifOpen(&input_, readInput, &error));
    if (!gif_) throw CodecError(reason(error));
  }

  Image read() {
    GifFileType* gif = gif_.get();
    readFrames();
    if (frames_.empty()) throw CodecError("GIF: no image");
    // A zero-sized screen takes the first image's extent.
    width_ = gif->SWidth > 0 ? static_cast<std::uint32_t>(gif->SWidth)
                             : static_cast<std::uint32_t>(frames_[0].left + frames_[0].width);
    height_ = gif->SHeight > 0 ? static_cast<std::uint32_t>(gif->SHeight)
                               : static_cast<std::uint32_t>(frames_[0].top + frames_[0].height);
    checkDimensions(width_, height_);
    // The screen's pixels that no image's data could fill would be made up from its background.
    checkDataCanFill(width_, height_, leastDataBytes(width_, height_), dataBytes_,
                     input_.bytes.size());
    const bool oneTable =
        frames_.size() == 1 ||
        std::none_of(frames_.begin(), frames_.end(), [](const Frame& f) { return f.localTable; });
    Image image = oneTable ? composeIndices() : composeColours();
    // The transparent colour is the first image's, as its table gives it.
    const Frame& first = frames_[0];
    if (first.transparentIndex >= 0 &&
        static_cast<std::size_t>(first.transparentIndex) < first.colours.size())
      image.setTransparentColour(first.colours[static_cast<std::size_t>(first.transparentIndex)]);
    return image;
  }

 private:
  [[noreturn]] void fail() const { throw CodecError(reason(gif_->Error)); }

  void readFrames() {
    GifFileType* gif = gif_.get();
    int transparentIndex = NO_TRANSPARENT_COLOR;
    std::uint64_t pixelsRead = 0;
    for (;;) {
      GifRecordType record;
      if (DGifGetRecordType(gif, &record) == GIF_ERROR) fail();
      if (record == TERMINATE_RECORD_TYPE) return;
      if (record == EXTENSION_RECORD_TYPE) {
        transparentIndex = readExtension(transparentIndex);
        continue;
      }
      if (record != IMAGE_DESC_RECORD_TYPE) continue;
      if (DGifGetImageDesc(gif) == GIF_ERROR) fail();
      const GifImageDesc& d = gif->Image;
      const auto width = static_cast<std::uint64_t>(d.Width);
      const auto height = static_cast<std::uint64_t>(d.Height);
      checkDimensions(width, height);
      pixelsRead += width * height;
      if (pixelsRead > kMaxPixels)
        throw CodecError("GIF: too many pixels in all images", CodecErrorKind::TooLarge);
      const std::uint64_t frameBytes = compressedBytesAhead();
      checkDataCanFill(width, height, leastDataBytes(width, height), frameBytes,
                       input_.bytes.size());
      dataBytes_ += frameBytes;
      const ColorMapObject* table = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!table) throw CodecError("GIF: image without a colour table");
      // giflib frees the descriptor's table at the next image: keep a copy.
      Frame frame{d.Left,
                  d.Top,
                  d.Width,
                  d.Height,
                  {},
                  coloursOf(table),
                  table->BitsPerPixel,
                  d.ColorMap != nullptr,
                  transparentIndex};
      frame.indices.resize(static_cast<std::size_t>(d.Width) * static_cast<std::size_t>(d.Height));
      readLines(frame, d.Interlace);
      frames_.push_back(std::move(frame));
      transparentIndex = NO_TRANSPARENT_COLOR;
    }
  }

  static std::uint64_t leastDataBytes(std::uint64_t width, std::uint64_t height) {
    return (width * height + kLzwMostExpansion - 1) / kLzwMostExpansion;
  }

  // The bytes of the image data sub-blocks that follow the image descriptor just read, up to
  // their terminator or the end of the file, without consuming them.
  std::uint64_t compressedBytesAhead() const {
    const std::span<const std::uint8_t> b = input_.bytes;
    std::uint64_t total = 0;
    for (std::size_t at = input_.position; at < b.size() && b[at] != 0; at += 1 + b[at])
      total += std::min<std::size_t>(b[at], b.size() - at - 1);
    return total;
  }

  // Returns the transparent index a graphic control extension sets for the next image.
  int readExtension(int transparentIndex) {
    GifFileType* gif = gif_.get();
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail();
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
      GraphicsControlBlock control;
      if (DGifExtensionToGCB(static_cast<size_t>(block[0]), block + 1, &control) == GIF_OK)
        transparentIndex = control.TransparentColor;
    }
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail();
    }
    return transparentIndex;
  }

  void readLines(Frame& frame, bool interlaced) {
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const auto line = [&](int row) {
      auto* to = frame.indices.data() +
                 static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width);
      if (DGifGetLine(gif_.get(), to, frame.width) == GIF_ERROR) fail();
    };
    if (!interlaced) {
      for (int row = 0; row < frame.height; ++row) line(row);
      return;
    }
    for (int pass = 0; pass < 4; ++pass)
      for (int row = kStart[pass]; row < frame.height; row += kStep[pass]) line(row);
  }

  // Calls put(x, y, index) for every pixel of a frame that lies on the screen. Transparent pixels
  // of the first image keep their entry; those of later images leave what lies below.
  template <typename Put>
  void forVisiblePixels(const Frame& f, bool skipTransparent, Put put) const {
    for (int r = 0; r < f.height; ++r) {
      const std::int64_t screenTop = std::int64_t{f.top} + r;
      if (screenTop >= height_) break;
      const std::uint8_t* from =
          f.indices.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(f.width);
      for (int c = 0; c < f.width; ++c) {
        const std::int64_t x = std::int64_t{f.left} + c;
        if (x >= width_) break;
        if (skipTransparent && from[c] == f.transparentIndex) continue;
        put(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(height_ - 1 - screenTop),
            from[c]);
      }
    }
  }

  // Screen pixels no image covers take the background entry of the screen's table.
  std::uint8_t backgroundIndex(std::size_t tableSize) const {
    const int background = gif_->SBackGroundColor;
    return background >= 0 && static_cast<std::size_t>(background) < tableSize
               ? static_cast<std::uint8_t>(background)
               : 0;
  }

  Image composeIndices() const {
    const Frame& first = frames_[0];
    const int bits = first.tableBits <= 1 ? 1 : first.tableBits <= 4 ? 4 : 8;
    Image image = Image::paletted(width_, height_, first.colours, bits);
    const std::uint8_t background = backgroundIndex(first.colours.size());
    for (std::uint32_t y = 0; y < height_; ++y) std::ranges::fill(image.row(y), background);
    for (const Frame& f : frames_)
      forVisiblePixels(f, &f != &first, [&image](std::uint32_t x, std::uint32_t y, std::uint8_t i) {
        image.setIndex(x, y, i);
      });
    return image;
  }

  Image composeColours() const {
    Image image = Image::truecolour(width_, height_);
    if (const ColorMapObject* screenMap = gif_->SColorMap) {
      const GifColorType c =
          screenMap->Colors[backgroundIndex(static_cast<std::size_t>(screenMap->ColorCount))];
      for (std::uint32_t y = 0; y < height_; ++y)
        for (std::uint32_t x = 0; x < width_; ++x) image.setPixel(x, y, {c.Red, c.Green, c.Blue});
    }
    for (const Frame& f : frames_) {
      forVisiblePixels(f, &f != &frames_[0],
                       [&image, &f](std::uint32_t x, std::uint32_t y, std::uint8_t i) {
                         if (i < f.colours.size()) image.setPixel(x, y, f.colours[i]);
                       });
    }
    return image;
  }

  MemoryInput input_;
  std::unique_ptr<GifFileType, DecoderCloser> gif_;
  std::vector<Frame> frames_;
  std::uint64_t dataBytes_ = 0;  // the compressed bytes of all images read
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

struct EncoderCloser {
  void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
using Encoder = std::unique_ptr<GifFileType, EncoderCloser>;

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// A colour table of the next power of two (at least 2) entries; the unused ones are black.
ColourMap makeColourMap(const std::vector<Colour>& colours) {
  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  ColourMap map(GifMakeMapObject(size, nullptr));
  if (!map) throw CodecError("GIF: out of memory", CodecErrorKind::Failed);
  for (std::size_t i = 0; i < colours.size(); ++i)
    map->Colors[i] = {colours[i].red, colours[i].green, colours[i].blue};
  return map;
}

class GifWriter {
 public:
  explicit GifWriter(const Image& image) : image_(image) {
    int error = 0;
    gif_.reset(EGifOpen(&out_, writeOutput, &error));
    if (!gif_) throw CodecError(reason(error), CodecErrorKind::Failed);
  }

  std::vector<std::uint8_t> write() {
    if (image_.width() > 65535 || image_.height() > 65535)
      throw CodecError("GIF: picture wider or taller than 65535 pixels", CodecErrorKind::TooLarge);
    if (image_.hasPalette())
      writePalettePicture();
    else
      writeTiles();
    GifFileType* gif = gif_.release();
    int error = 0;
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
      throw CodecError(reason(error), CodecErrorKind::Failed);
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail() const { throw CodecError(reason(gif_->Error), CodecErrorKind::Failed); }

  void putScreen(const ColorMapObject* globalMap) {
    if (EGifPutScreenDesc(gif_.get(), static_cast<int>(image_.width()),
                          static_cast<int>(image_.height()), 8, 0, globalMap) == GIF_ERROR)
      fail();
  }

  void writePalettePicture() {
    const ColourMap map = makeColourMap(image_.palette());
    putScreen(map.get());
    const int width = static_cast<int>(image_.width());
    if (EGifPutImageDesc(gif_.get(), 0, 0, width, static_cast<int>(image_.height()), false,
                         nullptr) == GIF_ERROR)
      fail();
    std::vector<GifPixelType> line(image_.width());
    for (std::uint32_t top = 0; top < image_.height(); ++top) {
      const auto row = image_.row(image_.height() - 1 - top);
      std::copy(row.begin(), row.end(), line.begin());
      if (EGifPutLine(gif_.get(), line.data(), width) == GIF_ERROR) fail();
    }
  }

  void writeTiles() {
    putScreen(nullptr);
    for (std::uint32_t top = 0; top < image_.height(); top += kTileHeight)
      for (std::uint32_t left = 0; left < image_.width(); left += kTileWidth)
        writeTile(left, top, std::min(kTileWidth, image_.width() - left),
                  std::min(kTileHeight, image_.height() - top));
  }

  // At most 255 pixels, hence at most 255 colours: the tile's own table holds them all.
  void writeTile(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) {
    std::vector<Colour> colours;
    std::map<std::uint32_t, std::uint8_t> indexOf;
    std::vector<GifPixelType> pixels(std::size_t{width} * height);
    for (std::uint32_t r = 0; r < height; ++r) {
      const std::uint32_t y = image_.height() - 1 - (top + r);
      for (std::uint32_t c = 0; c < width; ++c) {
        const Colour colour = image_.pixel(left + c, y);
        const std::uint32_t key =
            std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
        auto [at, added] = indexOf.try_emplace(key, static_cast<std::uint8_t>(colours.size()));
        if (added) colours.push_back(colour);
        pixels[std::size_t{r} * width + c] = at->second;
      }
    }
    const ColourMap map = makeColourMap(colours);
    if (EGifPutImageDesc(gif_.get(), static_cast<int>(left), static_cast<int>(top),
                         static_cast<int>(width), static_cast<int>(height), false,
                         map.get()) == GIF_ERROR)
      fail();
    for (std::uint32_t r = 0; r < height; ++r)
      if (EGifPutLine(gif_.get(), pixels.data() + std::size_t{r} * width,
                      static_cast<int>(width)) == GIF_ERROR)
        fail();
  }

  const Image& image_;
  std::vector<std::uint8_t> out_;
  Encoder gif_;
};

bool sniffGif(std::span<const std::uint8_t> b) {
  return b.size() >= 6 && std::memcmp(b.data(), "GIF8", 4) == 0 && (b[4] == '7' || b[4] == '9') &&
         b[5] == 'a';
}

Image decodeGif(std::span<const std::uint8_t> bytes) {
  if (!sniffGif(bytes)) throw CodecError("not a GIF file", CodecErrorKind::NotThisFormat);
  GifReader reader(bytes);
  return reader.read();
}

std::vector<std::uint8_t> encodeGif(const Image& image) {
  if (!image.isValid()) throw CodecError("GIF: empty picture", CodecErrorKind::Unsupported);
  GifWriter writer(image);
  return writer.write();
}

constexpr std::string_view kExtensions[] = {"gif"};

}  // namespace

const Codec kGif{"GIF", "gif", FormatCode::Gif, kExtensions, sniffGif, decodeGif, encodeGif};

}  // namespace velmoor::image::codecs
