// SPDX-License-Identifier: GPL-3.0-or-later
// The envelope's plaintext: one pax tar stream compressed with zstd, written and read with
// libarchive, so that `zstd -d | tar x` gets the files back as well. Read back is any tar stream
// `tar` writes: uncompressed, or compressed with gzip, bzip2, xz, lzma, lzip or zstd.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "envelope/EnvelopeTypes.h"

namespace velmoor::envelope {

// zstd level 9: about a third of English text in well under 0.1 s a megabyte; the levels above
// gain a few per cent at several times the time.
inline constexpr int kCompressionLevel = 9;

// Packs the inputs in their order: files with their bytes, folders as entries of their own,
// each with its permission bits and modification time, no owner. Refused when an input is not a
// regular file or folder, cannot be read or changes while read, or the stream would pass maxBytes.
std::variant<std::vector<std::uint8_t>, EnvelopeProblem> packArchive(
    const std::vector<EnvelopeInput>& inputs, std::uint64_t maxBytes);

// True when the bytes are a tar stream, compressed or not, whose first header reads: ours, or
// one made by other tools.
bool looksLikeArchive(std::span<const std::uint8_t> bytes);

// Whether a member is among those asked for by name: the member itself, or one inside a folder
// asked for. Asking for none asks for all.
bool isSelected(const std::vector<std::string>& only, const std::string& member);

struct ReadLimits {
  std::uint64_t maxUnpackedBytes;  // the sum of the sizes the headers declare
  std::uint64_t maxMembers;
  // The members the visitors see (isSelected); the others are checked and passed over.
  std::vector<std::string> only = {};
};

// Called for each member before its data; a problem stops the reading.
using MemberVisitor = std::function<std::optional<EnvelopeProblem>(const ArchiveMember&)>;
// Called with the current file's data, piece by piece; may be empty to skip the data.
using DataVisitor = std::function<std::optional<EnvelopeProblem>(std::span<const std::uint8_t>)>;

// Reads the whole stream, checking every member before its data is read: a safe name, a regular
// file or folder (no links, devices, pipes or sparse files), a declared size, and the sum of
// declared sizes within the limit. Every file's data is decompressed, and must be exactly as
// long as declared, whether a visitor takes it or not.
std::optional<EnvelopeProblem> readArchive(std::span<const std::uint8_t> bytes,
                                           const ReadLimits& limits, const MemberVisitor& onMember,
                                           const DataVisitor& onData);

}  // namespace velmoor::envelope
