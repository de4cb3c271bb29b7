// One codec per format, each defined in its own file beside this one.
#pragma once

#include "image/Codec.h"

namespace velmoor::image::codecs {

const Codec& bmp();
const Codec& gif();
const Codec& jpeg();
const Codec& png();
const Codec& tiff();
const Codec& tga();
const Codec& pcx();
const Codec& jp2();
const Codec& jpc();
const Codec& pnm();
const Codec& ras();

}  // namespace velmoor::image::codecs
