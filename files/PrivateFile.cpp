// SPDX-License-Identifier: GPL-3.0-or-later
// Exclusive creation with owner-only permission bits, through the one crash-safe writer.
#include "files/PrivateFile.h"

#include "files/AtomicFileWriter.h"

namespace velmoor::files {

std::optional<std::string> writeNewPrivateFile(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  AtomicFileWriter writer(path, ReplacePolicy::KeepExisting);
  writer.keepPrivate();
  if (writer.open() && writer.write(bytes) && writer.commit()) return std::nullopt;
  return path.string() + ": " + writer.error();
}

}  // namespace velmoor::files
