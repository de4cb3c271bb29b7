// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/FormatRegistry.h"

#include <algorithm>

#include "image/codecs/Codecs.h"

namespace velmoor::image {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

template <class Predicate>
const Codec* findCodecWhere(Predicate matches) {
  const auto found = std::find_if(codecs::kRegistry.begin(), codecs::kRegistry.end(),
                                  [&](const Codec* codec) { return matches(*codec); });
  return found == codecs::kRegistry.end() ? nullptr : *found;
}

}  // namespace

std::span<const Codec* const> registeredCodecs() { return codecs::kRegistry; }

const Codec* findCodec(FormatCode code) {
  return findCodecWhere([&](const Codec& codec) { return codec.code == code; });
}

const Codec* findCodecByExtension(std::string_view extension) {
  return findCodecWhere([&](const Codec& codec) {
    return std::any_of(codec.extensions.begin(), codec.extensions.end(),
                       [&](std::string_view known) { return equalIgnoringCase(known, extension); });
  });
}

const Codec* findCodecById(std::string_view id) {
  return findCodecWhere([&](const Codec& codec) { return codec.id == id; });
}

std::string extensionOf(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

FormatCode formatOfOwnExtension(std::string_view extension) {
  const Codec* codec =
      findCodecWhere([&](const Codec& c) { return c.extensions.front() == extension; });
  return codec ? codec->code : FormatCode::Unknown;
}

}  // namespace velmoor::image
