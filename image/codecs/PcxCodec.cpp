// Pcx pictures. (Placeholder until the codec is written.)
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

class PcxCodec final : public Codec {
 public:
  FormatCode code() const override { return FormatCode::Pcx; }
  bool sniff(std::span<const std::uint8_t>) const override { return false; }
  Image decode(std::span<const std::uint8_t>) const override { throw CodecError("not supported yet"); }
  std::vector<std::uint8_t> encode(const Image&) const override { throw CodecError("not supported yet"); }
};

}  // namespace

const Codec& pcx() {
  static const PcxCodec codec;
  return codec;
}

}  // namespace velmoor::image::codecs
