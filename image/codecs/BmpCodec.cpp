// Bmp pictures. (Placeholder until the codec is written.)
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

class BmpCodec final : public Codec {
 public:
  FormatCode code() const override { return FormatCode::Bmp; }
  bool sniff(std::span<const std::uint8_t>) const override { return false; }
  Image decode(std::span<const std::uint8_t>) const override { throw CodecError("not supported yet"); }
  std::vector<std::uint8_t> encode(const Image&) const override { throw CodecError("not supported yet"); }
};

}  // namespace

const Codec& bmp() {
  static const BmpCodec codec;
  return codec;
}

}  // namespace velmoor::image::codecs
