// SPDX-License-Identifier: GPL-3.0-or-later
// The envelope's front door: collecting, sealing, opening, listing, restoring.
#include "envelope/Envelope.h"

#include <sodium.h>

#include <algorithm>
#include <set>

#include "envelope/AgeFile.h"
#include "envelope/AgeFormat.h"
#include "envelope/AgeStream.h"
#include "envelope/TarArchive.h"

namespace velmoor::envelope {

namespace {

// The age header with one stanza, the nonce and a tag per chunk stay well within this.
constexpr std::uint64_t kAgeOverheadBytes = 512;

EnvelopeProblem problem(ProblemKind kind, std::string reason) { return {kind, std::move(reason)}; }

// Adds a path and, for a folder, everything beneath it, with the folder ahead of its contents. On
// a problem the entries already added stay in `inputs`, and the caller drops the list.
std::optional<EnvelopeProblem> addPath(const std::filesystem::path& path, const std::string& name,
                                       std::vector<EnvelopeInput>& inputs) {
  std::error_code error;
  // symlink_status looks at the link itself. A call that followed links would report the target's
  // type, and the refusal below would not trigger.
  const auto status = std::filesystem::symlink_status(path, error);
  if (error) return problem(ProblemKind::InputUnreadable, path.string() + ": " + error.message());
  if (std::filesystem::is_symlink(status))
    return problem(ProblemKind::InputUnsupported,
                   path.string() + " is a symbolic link: only files and folders are packed");
  if (std::filesystem::is_regular_file(status)) {
    inputs.push_back({path, name});
    return std::nullopt;
  }
  if (!std::filesystem::is_directory(status))
    return problem(ProblemKind::InputUnsupported,
                   path.string() + " is neither a file nor a folder");
  inputs.push_back({path, name});
  std::vector<std::filesystem::path> children;
  // The loop ends on an error as well as at the end of the folder, so `error` has to be looked at
  // once more afterwards.
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error))
    children.push_back(it->path());
  if (error) return problem(ProblemKind::InputUnreadable, path.string() + ": " + error.message());
  // Directory iteration has no fixed order. Sorting makes the order of the entries depend on the
  // paths alone.
  std::sort(children.begin(), children.end());
  // Stored names are joined with "/" on every platform: child "a.txt" of folder "docs" becomes
  // "docs/a.txt".
  for (const auto& child : children)
    if (auto failed = addPath(child, name + "/" + child.filename().string(), inputs)) return failed;
  return std::nullopt;
}

// Turns a failed opening into a message for the user. A damaged header and a damaged payload read
// the same. Opened is listed just to complete the switch, as openEnvelope calls this for the other
// verdicts.
EnvelopeProblem fromAgeOpening(const AgeOpening& opening) {
  switch (opening.verdict) {
    case AgeVerdict::NotAge:
      return problem(ProblemKind::NotAge, "the hidden file is not an age envelope");
    case AgeVerdict::UnsupportedVersion:
      return problem(ProblemKind::UnsupportedAge,
                     "the envelope is of an age version we cannot read");
    case AgeVerdict::WorkFactorTooHigh:
      // The value 100 stands for any factor of three digits or more, so it is worded as a range
      // and not as an exact number.
      return problem(
          ProblemKind::UnsupportedAge,
          "the envelope's passphrase asks for scrypt work factor " +
              (opening.scryptWorkFactor > 99 ? std::string("100 or more")
                                             : std::to_string(opening.scryptWorkFactor)) +
              ", and at most " + std::to_string(kScryptMaxWorkFactor) + " (2^" +
              std::to_string(kScryptMaxWorkFactor) + ") is read");
    case AgeVerdict::TooManyStanzas:
      return problem(ProblemKind::UnsupportedAge, "the envelope's age header has more than " +
                                                      std::to_string(kMaxStanzas) +
                                                      " recipient stanzas");
    case AgeVerdict::WrongKey:
      return problem(ProblemKind::WrongKey,
                     "the passphrase or key picture does not open this envelope");
    case AgeVerdict::HeaderDamaged:
    case AgeVerdict::PayloadDamaged:
      return problem(ProblemKind::Damaged, "the envelope has been changed or cut short");
    case AgeVerdict::Malformed:
    case AgeVerdict::Opened:
      break;
  }
  return problem(ProblemKind::Malformed, "the envelope's age header is broken");
}

}  // namespace

std::variant<std::vector<EnvelopeInput>, EnvelopeProblem> collectInputs(
    const std::vector<std::filesystem::path>& paths) {
  std::vector<EnvelopeInput> inputs;
  std::set<std::string> topNames;
  for (const auto& given : paths) {
    std::error_code ignored;
    // Makes the last component usable as a stored name. "docs/" has no filename after normalising,
    // so its parent "docs" is taken, and "." resolves to the current folder's name. The root still
    // has none and is refused below, as is the empty path that a failed absolute() returns.
    auto path = std::filesystem::absolute(given, ignored).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    const std::string name = path.filename().string();
    if (name.empty() || name == "..")
      return problem(ProblemKind::InputUnsupported, given.string() + " has no name to store");
    // Only the last component is stored, so /a/x and /b/x would both become "x" in the archive.
    if (!topNames.insert(name).second)
      return problem(ProblemKind::InputUnsupported, "two of the files are called \"" + name + "\"");
    if (auto failed = addPath(path, name, inputs)) return *failed;
  }
  return inputs;
}

std::variant<std::vector<std::uint8_t>, EnvelopeProblem> sealEnvelope(
    const std::vector<EnvelopeInput>& inputs, const AgeKey& key, const SealOptions& options) {
  if (inputs.empty()) return problem(ProblemKind::InputUnsupported, "no files to pack");
  // The caller can lower the limit but not raise it above kMaxEnvelopeBytes.
  const std::uint64_t room = std::min(options.maxEnvelopeBytes, kMaxEnvelopeBytes);
  // The archive is limited to what remains after the age overhead: a room of 10000 leaves 9488.
  // The comparison keeps the unsigned subtraction from wrapping when the room is 512 or less.
  auto packed = packArchive(inputs, room > kAgeOverheadBytes ? room - kAgeOverheadBytes : 0);
  if (auto* failed = std::get_if<EnvelopeProblem>(&packed)) return *failed;
  auto& archive = std::get<std::vector<std::uint8_t>>(packed);
  std::vector<std::uint8_t> envelope = sealAgeFile(archive, key, options.scryptWorkFactor);
  // The packed archive is a plaintext copy of the files, so it is wiped once the sealed version
  // exists, whether or not that fits.
  sodium_memzero(archive.data(), archive.size());
  // The overhead was an allowance, so the real size is measured against the full room.
  if (envelope.size() > room)
    return problem(ProblemKind::TooLarge, "the files do not fit in the room for the message");
  return envelope;
}

OpenedEnvelope::OpenedEnvelope(std::vector<std::uint8_t> plaintext, bool holdsArchive)
    : plaintext_(std::move(plaintext)), holdsArchive_(holdsArchive) {}

// Wipes the decrypted bytes before the vector gives its memory back.
OpenedEnvelope::~OpenedEnvelope() {
  if (!plaintext_.empty()) sodium_memzero(plaintext_.data(), plaintext_.size());
}

std::variant<OpenedEnvelope, EnvelopeProblem> openEnvelope(std::span<const std::uint8_t> message,
                                                           const AgeKey& key) {
  // Size is checked first, before a costly key derivation can start.
  if (message.size() > kMaxEnvelopeBytes)
    return problem(ProblemKind::TooLarge, "the envelope is larger than any message can be");
  const AgeKey* keys[] = {&key};
  AgeOpening opening = openAgeFile(message, keys);
  if (opening.verdict != AgeVerdict::Opened) {
    // openChunks keeps the chunks it released before a failure, so a failed opening may still
    // carry part of the plaintext.
    sodium_memzero(opening.plaintext.data(), opening.plaintext.size());
    return fromAgeOpening(opening);
  }
  // Must come before the move below, which empties the vector. Bytes that are not an archive still
  // open successfully, and the flag decides later what can be done with them.
  const bool archive = looksLikeArchive(opening.plaintext);
  return OpenedEnvelope(std::move(opening.plaintext), archive);
}

std::variant<std::vector<ArchiveMember>, EnvelopeProblem> listEnvelope(
    const OpenedEnvelope& envelope, std::uint64_t maxUnpackedBytes) {
  std::vector<ArchiveMember> members;
  auto failed = readArchive(envelope.plaintext(), {maxUnpackedBytes, kMaxMembers},
                            [&](const ArchiveMember& member) -> std::optional<EnvelopeProblem> {
                              // Returning nothing lets the reading go on. No data sink is passed,
                              // so file contents are not delivered, and a failure discards the
                              // members gathered so far.
                              members.push_back(member);
                              return std::nullopt;
                            },
                            {});
  if (failed) return *failed;
  return members;
}

std::variant<RestoreReport, EnvelopeProblem> restoreEnvelope(const OpenedEnvelope& envelope,
                                                             const std::filesystem::path& folder,
                                                             const RestoreOptions& options) {
  if (!envelope.holdsArchive())
    return problem(ProblemKind::NotArchive, "the envelope holds plain bytes, not files");
  return restoreArchive(envelope.plaintext(), folder, options);
}

std::optional<EnvelopeProblem> writeSingleFile(const OpenedEnvelope& envelope, const ByteSink& sink,
                                               std::uint64_t maxUnpackedBytes) {
  // The name is dropped, since this caller has no use for it. The empty selection makes the
  // refusal speak of the whole envelope.
  std::string name;
  return writeSelectedFile(envelope, {}, sink, name, maxUnpackedBytes);
}

std::optional<EnvelopeProblem> writeSelectedFile(const OpenedEnvelope& envelope,
                                                 const std::vector<std::string>& only,
                                                 const ByteSink& sink, std::string& name,
                                                 std::uint64_t maxUnpackedBytes) {
  const auto stopped = [] { return problem(ProblemKind::WriteFailed, "the output was refused"); };
  // Cleared first, so that it stays empty for plain bytes and for every failure before a file is
  // chosen.
  name.clear();
  // Plain bytes go to the sink in a single call, and `only` plays no part because there are no
  // names to match.
  if (!envelope.holdsArchive())
    return sink(envelope.plaintext()) ? std::nullopt : std::optional(stopped());
  // The archive is read twice. This first pass counts the matching files, so nothing reaches the
  // sink unless there is exactly one.
  auto listed = listEnvelope(envelope, maxUnpackedBytes);
  if (auto* failed = std::get_if<EnvelopeProblem>(&listed)) return *failed;
  // These pointers refer to members inside `listed`, which must stay alive and unchanged while
  // they are used.
  std::vector<const ArchiveMember*> files;
  for (const ArchiveMember& member : std::get<std::vector<ArchiveMember>>(listed))
    if (member.kind == ArchiveMember::Kind::File && isSelected(only, member.name))
      files.push_back(&member);
  // No match is refused just as several are, and the message gives the count. Folders are not
  // counted.
  if (files.size() != 1)
    return problem(ProblemKind::NotSingleFile,
                   (only.empty() ? "the envelope holds " : "the names asked for hold ") +
                       std::to_string(files.size()) + " files, not one");
  // Set before the second pass, so the sink can already rely on the name when its first data
  // arrives.
  name = files.front()->name;
  return readArchive(envelope.plaintext(), {maxUnpackedBytes, kMaxMembers, only}, {},
                     [&](std::span<const std::uint8_t> data) -> std::optional<EnvelopeProblem> {
                       // A sink that returns false ends the read with WriteFailed. What it
                       // accepted earlier is not taken back.
                       if (!sink(data)) return stopped();
                       return std::nullopt;
                     });
}

std::vector<std::string> namesNotFound(const std::vector<ArchiveMember>& members,
                                       const std::vector<std::string>& asked) {
  std::vector<std::string> missing;
  // Each name is tested alone against all members, folders included, by the same isSelected rule
  // that picks files for writing. The result keeps the order asked for, and a missing name given
  // twice is reported twice.
  for (const std::string& name : asked)
    if (std::none_of(members.begin(), members.end(),
                     [&](const ArchiveMember& member) { return isSelected({name}, member.name); }))
      missing.push_back(name);
  return missing;
}

}  // namespace velmoor::envelope
