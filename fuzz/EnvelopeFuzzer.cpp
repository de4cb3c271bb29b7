// SPDX-License-Identifier: GPL-3.0-or-later
// The envelope over arbitrary bytes: the age header parsed, the file opened with the fuzzers'
// fixed identity, and what it holds listed and restored into a private temporary folder that is
// emptied after each input. An input that does not open (every mutation past the header's MAC)
// is itself taken as the archive, plain or zstd-compressed tar, as libarchive reads either, so
// that the listing and the restore see hostile members directly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "FuzzIdentity.h"
#include "envelope/AgeFile.h"
#include "envelope/AgeFormat.h"
#include "envelope/Envelope.h"
#include "envelope/TarArchive.h"

namespace {

using namespace velmoor;

// A little over what the longest input (-max_len 65536) can declare being worth unpacking.
constexpr std::uint64_t kMaxUnpackedBytes = 64 << 20;

const std::filesystem::path& restoreFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmoor-fuzz-envelope-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();  // mode 0700: ours alone
    return std::filesystem::path(pattern) / "restored";
  }();
  return folder;
}

void listAndRestore(const envelope::OpenedEnvelope& opened) {
  (void)envelope::listEnvelope(opened, kMaxUnpackedBytes);
  (void)envelope::restoreEnvelope(opened, restoreFolder(),
                                  {.replaceExisting = true, .maxUnpackedBytes = kMaxUnpackedBytes});
  std::error_code ignored;
  std::filesystem::remove_all(restoreFolder(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const envelope::AgeKey ours = fuzz::envelopeIdentity();
  static const envelope::AgeKey vectors = *envelope::AgeIdentity::parse(fuzz::kTestVectorIdentity);
  static const envelope::AgeKey* const keys[] = {&ours, &vectors};
  const std::span<const std::uint8_t> input(data, size);
  (void)envelope::parseAgeHeader(input);
  // As openEnvelope opens, with either identity: the published vectors reach the payload too.
  envelope::AgeOpening opening = envelope::openAgeFile(input, keys);
  if (opening.verdict == envelope::AgeVerdict::Opened) {
    const bool archive = envelope::looksLikeArchive(opening.plaintext);
    listAndRestore(envelope::OpenedEnvelope(std::move(opening.plaintext), archive));
    return 0;
  }
  (void)envelope::looksLikeArchive(input);
  listAndRestore(
      envelope::OpenedEnvelope(std::vector<std::uint8_t>(input.begin(), input.end()), true));
  return 0;
}
