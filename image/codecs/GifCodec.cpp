// Gif pictures. (Placeholder until the codec is written.)
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

class GifCodec final : public Codec {
 public:
  FormatCode code() const override { return FormatCode::Gif; }
  bool sniff(std::span<const std::uint8_t>) const override { return false; }
  Image decode(std::span<const std::uint8_t>) const override { throw CodecError("not supported yet"); }
  std::vector<std::uint8_t> encode(const Image&) const override { throw CodecError("not supported yet"); }
};

}  // namespace

const Codec& gif() {
  static const GifCodec codec;
  return codec;
}

}  // namespace velmoor::image::codecs
