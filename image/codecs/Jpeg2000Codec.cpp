// JPEG 2000 pictures, as JP2 files and as bare code streams. (Placeholder until written.)
#include "image/codecs/Codecs.h"

namespace velmoor::image::codecs {
namespace {

class Jpeg2000Codec final : public Codec {
 public:
  explicit Jpeg2000Codec(FormatCode code) : code_(code) {}
  FormatCode code() const override { return code_; }
  bool sniff(std::span<const std::uint8_t>) const override { return false; }
  Image decode(std::span<const std::uint8_t>) const override { throw CodecError("not supported yet"); }
  std::vector<std::uint8_t> encode(const Image&) const override { throw CodecError("not supported yet"); }

 private:
  FormatCode code_;
};

}  // namespace

const Codec& jp2() {
  static const Jpeg2000Codec codec(FormatCode::Jp2);
  return codec;
}

const Codec& jpc() {
  static const Jpeg2000Codec codec(FormatCode::Jpc);
  return codec;
}

}  // namespace velmoor::image::codecs
