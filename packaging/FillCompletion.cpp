// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the bash completion from its template with the picture types of the codec registry, so
// that a format added to the registry is completed without another list to keep up.
//
//   fill_completion TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "image/FormatRegistry.h"

namespace {

using velmoor::image::Codec;

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// "png|PNG|bmp|BMP|..." for the codecs `wanted` keeps, every name in both cases.
template <class Wanted>
std::string extensionPattern(Wanted wanted) {
  std::string pattern;
  for (const Codec* codec : velmoor::image::registeredCodecs()) {
    if (!wanted(*codec)) continue;
    for (const std::string_view extension : codec->extensions)
      pattern += (pattern.empty() ? "" : "|") + std::string(extension) + "|" + upper(extension);
  }
  return pattern;
}

// "png bmp tif ...": the own extension of every type a picture can be written in.
std::string outputTypes() {
  std::string words;
  for (const Codec* codec : velmoor::image::registeredCodecs())
    if (codec->canEncode)
      words += (words.empty() ? "" : " ") + std::string(codec->extensions.front());
  return words;
}

void replace(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
    text.replace(at, placeholder.size(), value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fill_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ostringstream read;
  read << std::ifstream(argv[1]).rdbuf();
  std::string text = read.str();
  replace(text, "@VELMOOR_READ_EXTENSIONS@", extensionPattern([](const Codec&) { return true; }));
  replace(text, "@VELMOOR_WRITE_EXTENSIONS@",
          extensionPattern([](const Codec& codec) { return codec.canEncode; }));
  replace(text, "@VELMOOR_OUTPUT_TYPES@", outputTypes());
  std::ofstream out(argv[2]);
  out << text;
  return out.good() && text.find("@VELMOOR_") == std::string::npos ? 0 : 1;
}
