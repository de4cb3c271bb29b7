// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/codecs/Jpeg2000TileParts.h"

#include <algorithm>
#include <vector>

#include "image/codecs/ByteReader.h"

namespace velmoor::image::codecs {
namespace {

constexpr std::uint16_t kStartOfTilePart = 0xFF90;
constexpr std::uint32_t kCodeStreamBox = 0x6A703263;  // "jp2c"
// A tile-part's SOT segment and SOD marker, with no data.
constexpr std::uint64_t kLeastTilePartBytes = 14;

// Where the code stream starts: at once in a bare one, inside its box in a JP2 file.
std::size_t codeStreamStart(std::span<const std::uint8_t> file) {
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0x4F) return 0;
  ByteReader reader(file);
  while (!reader.atEnd()) {
    const std::size_t start = reader.position();
    std::uint64_t length = reader.u32be();
    const std::uint32_t type = reader.u32be();
    if (length == 1) length = std::uint64_t{reader.u32be()} << 32 | reader.u32be();
    if (type == kCodeStreamBox) return reader.position();
    if (length < reader.position() - start) break;  // 0: the last box; less: no box at all
    if (length > file.size() - start) throw CodecError("truncated file", CodecErrorKind::Truncated);
    reader.seek(start + length);
  }
  throw CodecError("no JPEG 2000 code stream");
}

}  // namespace

std::uint64_t leastJpeg2000FileBytes(std::span<const std::uint8_t> file, std::uint32_t tiles) {
  ByteReader reader(file, codeStreamStart(file));
  reader.skip(2);  // SOC
  // The main header's marker segments, each giving its length, up to the first tile-part.
  while (reader.u16be() != kStartOfTilePart) {
    const std::uint16_t length = reader.u16be();
    if (length < 2) throw CodecError("bad JPEG 2000 header");
    reader.skip(length - 2u);
  }
  reader.seek(reader.position() - 2);

  std::vector<bool> started(tiles);
  std::uint64_t end = reader.position();
  while (reader.remaining() >= 12 && reader.u16be() == kStartOfTilePart) {
    const std::size_t start = reader.position() - 2;
    reader.skip(2);  // the segment's length, always 10
    const std::uint16_t tile = reader.u16be();
    const std::uint32_t length = reader.u32be();
    if (tile < tiles) started[tile] = true;
    if (length == 0) {  // the last tile-part, which runs to the end of the code stream
      end = file.size();
      break;
    }
    if (length < kLeastTilePartBytes) break;  // no tile-part: left to the decoder to refuse
    end = start + std::uint64_t{length};
    if (end > file.size()) break;
    reader.seek(end);
  }
  const auto neverStarted = static_cast<std::uint64_t>(std::ranges::count(started, false));
  return end + kLeastTilePartBytes * neverStarted;
}

}  // namespace velmoor::image::codecs
