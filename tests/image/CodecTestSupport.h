// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the codec tests: fixture files, random pictures, decoding through ImageMagick.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ReferencePicture.h"
#include "image/Codec.h"
#include "image/Image.h"
#include "support/TempFolder.h"

namespace velmoor::image {

// Test parameters that are codecs print as their ids.
inline void PrintTo(const Codec* codec, std::ostream* os) { *os << codec->id; }

}  // namespace velmoor::image

namespace velmoor::testing {

inline std::filesystem::path fixturePath(const std::string& format, const std::string& name) {
  return std::filesystem::path(VELMOOR_FIXTURES) / format / name;
}

// A fixture's name as a test name: letters, digits and underscores only.
inline std::string testNameOf(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

inline image::Image randomPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  image::Image picture = image::Image::truecolour(width, height);
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < height; ++y)
    for (auto& byte : picture.row(y)) byte = static_cast<std::uint8_t>(random());
  return picture;
}

// Empty when both pictures have the same size and the same R, G, B everywhere.
inline std::string compareColours(const image::Image& a, const image::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return "sizes differ";
  for (std::uint32_t y = 0; y < a.height(); ++y)
    for (std::uint32_t x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
  return {};
}

// Expects the decoder to refuse `bytes` with a reason that contains `reason`.
inline void expectRefusal(const image::Codec& codec, const std::vector<std::uint8_t>& bytes,
                          const std::string& reason) {
  try {
    codec.decode(bytes);
    ADD_FAILURE() << "decoded";
  } catch (const image::CodecError& e) {
    EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
  }
}

inline bool haveImageMagick() { return ::access("/usr/bin/convert", X_OK) == 0; }

// Lets ImageMagick (never the stand-in earlier on PATH) decode the bytes as `extension`; returns
// the pixels it sees, colour only, or nothing when it refuses. With `flatten`, the images of a
// file with several (such as our GIF tiles) are composed onto one screen first.
inline std::optional<ReferencePicture> decodeWithImageMagick(const std::vector<std::uint8_t>& bytes,
                                                             const std::string& extension,
                                                             bool flatten = false) {
  char dirTemplate[] = "/tmp/velmoor-im-XXXXXX";
  if (!::mkdtemp(dirTemplate)) return std::nullopt;
  const std::filesystem::path dir(dirTemplate);
  const auto input = dir / ("picture." + extension);
  const auto output = dir / "picture.ppm";
  writeBytes(input, bytes);
  const std::string command =
      "/usr/bin/convert '" + extension + ":" + input.string() + "'" + (flatten ? " -flatten" : "") +
      " -auto-orient -alpha off -depth 8 'ppm:" + output.string() + "' 2>/dev/null";
  std::optional<ReferencePicture> result;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    if (::pclose(pipe) == 0) {
      try {
        result = readReferencePpm(output);
      } catch (const std::exception&) {
      }
    }
  }
  std::filesystem::remove_all(dir);
  return result;
}

// Feeds cut-off and scribbled-over versions of a valid file to a decoder: each must either decode
// or throw CodecError, never crash, hang or throw anything else.
inline void expectDamageIsHandled(const image::Codec& codec,
                                  const std::vector<std::uint8_t>& file) {
  std::vector<std::size_t> cuts = {0, 1, 2, 8, 17, 18, 30, 54, 100, 128};
  for (std::size_t step = file.size() / 16; step && cuts.size() < 40; step += file.size() / 16)
    cuts.push_back(step);
  cuts.push_back(file.size() - 1);
  for (std::size_t cut : cuts) {
    if (cut >= file.size()) continue;
    const std::vector<std::uint8_t> truncated(file.begin(), file.begin() + static_cast<long>(cut));
    try {
      codec.decode(truncated);
    } catch (const image::CodecError&) {
    }
  }
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> damaged = file;
    const int hits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < hits; ++i) {
      // Headers are where damage matters most: aim half the hits at the first 140 bytes.
      const std::size_t limit =
          (random() % 2) ? std::min<std::size_t>(140, damaged.size()) : damaged.size();
      damaged[random() % limit] = static_cast<std::uint8_t>(random());
    }
    try {
      codec.decode(damaged);
    } catch (const image::CodecError&) {
    }
  }
}

}  // namespace velmoor::testing
