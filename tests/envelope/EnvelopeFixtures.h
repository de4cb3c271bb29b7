// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the envelope tests: a key, hand-made tar streams (the hostile ones no honest
// writer produces), and a folder's tree with every bit and time, for comparing.
#pragma once

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <zstd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "envelope/AgeKeys.h"
#include "support/TempFolder.h"

namespace velmoor::envelope::testing {

// Builds the inputs and comparisons that envelope tests share. tarHeader makes a single header
// block, on which tarFile and paxSize build whole members; append joins members, and
// zstdCompressed ends and compresses the archive. No step checks that an archive makes sense, so a
// test can declare sizes, types and names at will. The same seed gives the same identity, so tests
// can recreate a key or choose a different one.
inline AgeIdentity testIdentity(std::uint8_t seed = 7) {
  std::array<std::uint8_t, kSealKeyBytes> sealKey{};
  sealKey.fill(seed);
  return AgeIdentity::fromSealKey(sealKey);
}

using velmoor::testing::readBytes;
using velmoor::testing::writeBytes;

// One ustar header block.
inline std::vector<std::uint8_t> tarHeader(const std::string& name, char type, std::uint64_t size,
                                           const std::string& link = "") {
  std::vector<std::uint8_t> block(512, 0);
  // Copies without a length check, so the text must fit its field; a name or a link target has 100
  // bytes.
  auto put = [&](std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
  };
  auto octal = [](std::uint64_t value, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llo", width, static_cast<unsigned long long>(value));
    return std::string(text);
  };
  put(0, name);
  // Seven digits in a field of eight bytes: the zero already in the block ends the number.
  put(100, octal(0644, 7));
  put(108, octal(0, 7));
  put(116, octal(0, 7));
  // Eleven octal digits reach just below 8 GiB. A larger size, such as 10 GiB with its twelve
  // digits, has to be declared through paxSize.
  put(124, octal(size, 11));
  put(136, octal(1700000000, 11));
  // The checksum is defined over the block with its own field filled with spaces, so they must be
  // in place before the sum is taken.
  put(148, "        ");
  block[156] = static_cast<std::uint8_t>(type);
  put(157, link);
  // The literal is split because "\000" would be read as a single character. The length 8 is
  // explicit because the text contains a NUL, at which the string would otherwise end.
  put(257, std::string("ustar\0"
                       "00",
                       8));
  unsigned sum = 0;
  for (std::uint8_t byte : block) sum += byte;
  put(148, octal(sum, 6));
  // The field ends up as six digits, a NUL and the last of the spaces.
  block[154] = 0;
  return block;
}

// A pax extended header that declares the next member's size.
inline std::vector<std::uint8_t> paxSize(std::uint64_t size) {
  std::string record = " size=" + std::to_string(size) + "\n";
  // The length at the front counts itself. For 10 GiB, " size=10737418240" with its newline has 18
  // characters, so the record begins with 20.
  record = std::to_string(record.size() + 2) + record;  // two digits suffice here
  auto bytes = tarHeader("PaxHeaders/big", 'x', record.size());
  bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.resize((bytes.size() + 511) / 512 * 512, 0);
  return bytes;
}

inline void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// A member with content, padded to whole blocks.
inline std::vector<std::uint8_t> tarFile(const std::string& name, const std::string& content) {
  auto bytes = tarHeader(name, '0', content.size());
  bytes.insert(bytes.end(), content.begin(), content.end());
  // Rounds up to whole blocks: a header with 4 bytes of content is 516 bytes and becomes 1024,
  // while empty content stays at 512.
  bytes.resize((bytes.size() + 511) / 512 * 512, 0);
  return bytes;
}

inline std::vector<std::uint8_t> zstdCompressed(std::vector<std::uint8_t> tar, bool end = true) {
  // Two zero blocks mark the end of a tar archive; pass false to leave them out.
  if (end) tar.resize(tar.size() + 1024, 0);
  std::vector<std::uint8_t> out(ZSTD_compressBound(tar.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), tar.data(), tar.size(), 3));
  return out;
}

// Everything beneath a folder: kind, bits, time to the nanosecond, and content.
struct TreeEntry {
  bool folder;
  mode_t mode;
  std::int64_t seconds;
  long nanoseconds;
  std::vector<std::uint8_t> content;
  bool operator==(const TreeEntry&) const = default;
};

// Keys are paths relative to the root, so trees in different places compare equal. The root itself
// has no entry.
inline std::map<std::string, TreeEntry> treeOf(const std::filesystem::path& root) {
  std::map<std::string, TreeEntry> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    TreeEntry item{S_ISDIR(status.st_mode),
                   status.st_mode & 07777,
                   status.st_mtim.tv_sec,
                   status.st_mtim.tv_nsec,
                   {}};
    if (!item.folder) item.content = readBytes(entry.path());
    tree.emplace(entry.path().lexically_relative(root).string(), std::move(item));
  }
  return tree;
}

inline void setTime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
  // Only the modification time is set; UTIME_OMIT leaves the access time as it is.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace velmoor::envelope::testing
