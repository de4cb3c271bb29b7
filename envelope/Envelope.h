// SPDX-License-Identifier: GPL-3.0-or-later
// The envelope: files, their names, bits and times, packed into a zstd-compressed pax tar
// stream, sealed as an age v1 file with a passphrase or the key picture's identity. The record
// stores the envelope as its message, with the extension "age", so that any reader of the record
// gives NAME.age, which `age -d`, `zstd -d` and `tar x` open with standard tools alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "envelope/AgeKeys.h"
#include "envelope/AgeRecipients.h"
#include "envelope/EnvelopeTypes.h"
#include "envelope/Restore.h"

namespace velmoor::envelope {

inline constexpr std::string_view kEnvelopeExtension = "age";
// A message is at most this long; larger envelopes are neither made nor opened.
inline constexpr std::uint64_t kMaxEnvelopeBytes = (std::uint64_t{1} << 31) - 1;

// The inputs for the files and folders named: a file under its own name, a folder under its
// name with everything in it, in name order. Refused for links, devices and pipes (at the top or
// inside a folder), names that are not UTF-8, and two inputs with the same name.
std::variant<std::vector<EnvelopeInput>, EnvelopeProblem> collectInputs(
    const std::vector<std::filesystem::path>& paths);

struct SealOptions {
  std::uint64_t maxEnvelopeBytes = kMaxEnvelopeBytes;  // the room the carrier has for it
  int scryptWorkFactor = kScryptWriteWorkFactor;
};

// The envelope's bytes: the message to hide.
std::variant<std::vector<std::uint8_t>, EnvelopeProblem> sealEnvelope(
    const std::vector<EnvelopeInput>& inputs, const AgeKey& key, const SealOptions& options = {});

// An envelope's decrypted contents, wiped from memory when it goes.
class OpenedEnvelope {
 public:
  OpenedEnvelope(std::vector<std::uint8_t> plaintext, bool holdsArchive);
  ~OpenedEnvelope();
  OpenedEnvelope(OpenedEnvelope&&) noexcept = default;
  OpenedEnvelope& operator=(OpenedEnvelope&&) noexcept = default;

  // False for an age file made by another tool whose plaintext is not a compressed tar stream:
  // then plaintext() is the one file it holds.
  bool holdsArchive() const { return holdsArchive_; }
  std::span<const std::uint8_t> plaintext() const { return plaintext_; }

 private:
  std::vector<std::uint8_t> plaintext_;
  bool holdsArchive_ = false;
};

// Decrypts and authenticates the whole envelope. The problem tells a wrong passphrase or
// identity (WrongKey) from a changed or cut file (Damaged, Malformed) and from a message that
// is no age file at all (NotAge).
std::variant<OpenedEnvelope, EnvelopeProblem> openEnvelope(std::span<const std::uint8_t> message,
                                                           const AgeKey& key);

// Name, kind, size, bits and time of every member; writes nothing. The whole stream is checked.
std::variant<std::vector<ArchiveMember>, EnvelopeProblem> listEnvelope(
    const OpenedEnvelope& envelope, std::uint64_t maxUnpackedBytes = kDefaultMaxUnpackedBytes);

// Restores every member into `folder` (see Restore.h). NotArchive for plain bytes.
std::variant<RestoreReport, EnvelopeProblem> restoreEnvelope(const OpenedEnvelope& envelope,
                                                             const std::filesystem::path& folder,
                                                             const RestoreOptions& options = {});

// Takes the bytes of a file piece by piece; false stops the writing (the sink's own failure).
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// The bytes of the envelope's one file, for writing to standard output: refused with
// NotSingleFile unless it holds exactly one file (folders aside), and given to the sink only
// after the whole stream has been checked. Plain bytes are given as they are.
std::optional<EnvelopeProblem> writeSingleFile(
    const OpenedEnvelope& envelope, const ByteSink& sink,
    std::uint64_t maxUnpackedBytes = kDefaultMaxUnpackedBytes);

// As writeSingleFile, for the one file among the members asked for by name (isSelected; none
// asks for all), whose name it sets; plain bytes have none.
std::optional<EnvelopeProblem> writeSelectedFile(
    const OpenedEnvelope& envelope, const std::vector<std::string>& only, const ByteSink& sink,
    std::string& name, std::uint64_t maxUnpackedBytes = kDefaultMaxUnpackedBytes);

// The names asked for that are neither a member nor a folder of members.
std::vector<std::string> namesNotFound(const std::vector<ArchiveMember>& members,
                                       const std::vector<std::string>& asked);

}  // namespace velmoor::envelope
