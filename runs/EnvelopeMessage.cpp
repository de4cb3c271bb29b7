// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/EnvelopeMessage.h"

#include <sodium.h>

#include <algorithm>
#include <new>

#include "envelope/AgeFormat.h"
#include "envelope/MemberName.h"
#include "files/PrivateFile.h"
#include "keying/SealKey.h"
#include "runs/Messages.h"

namespace velmoor::runs {

namespace {

// Packs files into an age envelope for hiding and opens such an envelope again, locked either by a
// passphrase or by an identity derived from the key picture. On the way in, sealHiddenEnvelope
// collects the inputs, settles the key, seals and compares the result with the room. On the way
// out, envelopeLock reads the header to tell which lock applies, and openHiddenEnvelope takes that
// answer to choose between the key picture and asking the user. Problems from the envelope code
// become an EnvelopeRefusal with a FailureKind from kindOf, and their reasons are escaped before
// they are shown.
EnvelopeRefusal refusal(FailureKind kind, std::string_view text, std::string reason = {},
                        Severity severity = Severity::Warning) {
  return {text, std::move(reason), severity, kind};
}

// The switch names its cases without a default, so a compiler that checks enum switches can point
// out a new ProblemKind; until it is given a case, such a kind falls through to Damaged.
FailureKind kindOf(envelope::ProblemKind problem) {
  using envelope::ProblemKind;
  switch (problem) {
    case ProblemKind::InputUnreadable:
    case ProblemKind::WriteFailed:
      return FailureKind::Io;
    case ProblemKind::InputUnsupported:
    case ProblemKind::UnsupportedAge:
      return FailureKind::Unsupported;
    case ProblemKind::TooLarge:
    case ProblemKind::UnpackedTooLarge:
      return FailureKind::TooLarge;
    case ProblemKind::WrongKey:
      return FailureKind::WrongPassphrase;
    case ProblemKind::TargetExists:
      return FailureKind::Exists;
    case ProblemKind::NotSingleFile:
      return FailureKind::SeveralFiles;
    case ProblemKind::NotAge:
    case ProblemKind::Malformed:
    case ProblemKind::Damaged:
    case ProblemKind::NotArchive:
    case ProblemKind::UnsafeMember:
    case ProblemKind::ArchiveDamaged:
      break;
  }
  return FailureKind::Damaged;
}

// A refused envelope is measured up to this many times the room before packing stops.
constexpr std::uint64_t kMeasuredRooms = 4;

struct UnpackedSize {
  std::uint64_t bytes = 0;
  std::size_t folders = 0;
};

// Looks only at the inputs themselves: a regular file adds its size on disk, a folder adds one to
// the count and no bytes, and anything else adds nothing.
UnpackedSize unpackedSize(const std::vector<envelope::EnvelopeInput>& inputs) {
  UnpackedSize total;
  for (const auto& input : inputs) {
    std::error_code error;
    if (std::filesystem::is_regular_file(input.source, error))
      total.bytes += std::filesystem::file_size(input.source, error);
    else if (std::filesystem::is_directory(input.source, error))
      ++total.folders;
  }
  return total;
}

// "1 file", "2 files and 1 folder".
std::string countOf(std::size_t files, std::size_t folders) {
  const auto counted = [](std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
  };
  std::string text = counted(files, "file", "files");
  // Files are named even when there are none, folders only when there are some: a lone folder
  // reads "0 files and 1 folder".
  if (folders > 0) text += " and " + counted(folders, "folder", "folders");
  return text;
}

// The passphrase the user chose for a new envelope; a refusal when it is empty.
std::variant<envelope::Passphrase, EnvelopeRefusal, PassphraseDeclined> newPassphrase(
    Questions& ui) {
  std::optional<envelope::Passphrase> passphrase = ui.askPassphrase(PassphrasePurpose::Seal);
  // No passphrase at all means the user declined, which is kept apart from an empty one, refused
  // below with a message.
  if (!passphrase) return PassphraseDeclined{};
  if (passphrase->bytes().empty())
    return refusal(FailureKind::PassphraseRefused, text::kPassphraseEmpty);
  return std::move(*passphrase);
}

}  // namespace

// Derived afresh from the picture on each call, so sealing and opening reach the same identity
// without it being stored. The temporary SealKey wipes its bytes once the return expression is
// done.
envelope::AgeIdentity keyPictureIdentity(const image::Image& keyPicture) {
  return envelope::AgeIdentity::fromSealKey(keying::deriveSealKey(keyPicture).bytes);
}

std::optional<EnvelopeRefusal> writeKeyPictureIdentity(const image::Image& keyPicture,
                                                       const std::filesystem::path& file) {
  // Never replaced: the file writer would refuse it too, but not say that this is why.
  std::error_code error;
  // symlink_status does not follow links, so even a link that points nowhere counts as existing.
  // The type is tested rather than the error code, and a lookup that fails for another reason
  // gives a type other than not_found and is refused as well.
  if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found)
    return refusal(FailureKind::Exists, text::kCannotWriteIdentity,
                   reasonAbout(file, text::kIdentityExists));
  const std::string text = envelope::identityFileText(keyPictureIdentity(keyPicture));
  // The outcome is held here instead of being returned at once, so that the clearing lines below
  // also run after a failed write.
  auto failed = files::writeNewPrivateFile(
      file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  envelope::requireSodium();
  sodium_memzero(const_cast<char*>(text.data()), text.size());
  if (!failed) return std::nullopt;
  return refusal(FailureKind::Io, text::kCannotWriteIdentity, std::move(*failed),
                 Severity::Critical);
}

// Returns early at each stage, so files that cannot be collected or whose names clash are refused
// before the user is asked for a passphrase. The result type has no alternative for a user who
// declines; that case comes back as a refusal without text, with declined set to true.
std::variant<PackedEnvelope, EnvelopeRefusal> sealHiddenEnvelope(Interaction& ui,
                                                                 const EnvelopeRequest& request,
                                                                 const image::Image& keyPicture,
                                                                 std::uint64_t room,
                                                                 bool& declined) {
  declined = false;
  auto collected = envelope::collectInputs(request.inputs);
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&collected))
    return refusal(kindOf(problem->kind), text::kCannotPackFiles,
                   envelope::escapedName(problem->reason));
  auto& inputs = std::get<std::vector<envelope::EnvelopeInput>>(collected);
  for (const envelope::EnvelopeInput& named : request.named) {
    // Each named input joins the list once it passes, so this catches a clash with a collected
    // file and also one between two named inputs: the second "a.txt" meets the first.
    if (std::any_of(inputs.begin(), inputs.end(),
                    [&](const envelope::EnvelopeInput& input) { return input.name == named.name; }))
      return refusal(FailureKind::Usage, text::kCannotPackFiles,
                     "two of the files are called \"" + envelope::escapedName(named.name) + "\"");
    inputs.push_back(named);
  }

  std::optional<envelope::AgeKey> key;
  std::optional<envelope::Passphrase> kept;
  if (request.lock == EnvelopeLock::Passphrase) {
    auto asked = newPassphrase(ui);
    if (std::holds_alternative<PassphraseDeclined>(asked)) {
      declined = true;
      return refusal(FailureKind::NoPassphrase, {});
    }
    if (auto* refused = std::get_if<EnvelopeRefusal>(&asked)) return std::move(*refused);
    // The copy must come before the next line, which moves the passphrase out of asked and into
    // the key. With the key picture lock, kept stays empty.
    kept = copyPassphrase(std::get<envelope::Passphrase>(asked));
    key.emplace(std::move(std::get<envelope::Passphrase>(asked)));
  } else {
    key.emplace(keyPictureIdentity(keyPicture));
  }
  // Packed beyond the room, within reason, so that a refusal can say how large it came out.
  const std::uint64_t measured = std::min(envelope::kMaxEnvelopeBytes, room * kMeasuredRooms);
  // With a room of 1000 bytes the limit is 4000, unless kMaxEnvelopeBytes is lower. An envelope of
  // 2500 bytes is then sealed but refused below with its exact size, while one beyond the limit is
  // reported as at least 4001 bytes.
  auto sealed = envelope::sealEnvelope(inputs, *key, {measured});
  const UnpackedSize unpacked = unpackedSize(inputs);
  const auto tooLarge = [&](std::uint64_t needed, bool atLeast) {
    EnvelopeRefusal refused = refusal(FailureKind::TooLarge, text::kTooLarge);
    // The size has to be set first, because the reason on the next line is worded from it.
    refused.size = SizeFigures{needed, atLeast, room, true};
    refused.reason = tooLargeReason(*refused.size, ui.frontEnd());
    return refused;
  };
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&sealed)) {
    if (problem->kind == envelope::ProblemKind::TooLarge) return tooLarge(measured + 1, true);
    return refusal(kindOf(problem->kind), text::kCannotPackFiles,
                   envelope::escapedName(problem->reason));
  }
  auto& bytes = std::get<std::vector<std::uint8_t>>(sealed);
  if (bytes.size() > room) return tooLarge(bytes.size(), false);
  // inputs.size() counts folders as well as files; envelopeSizeNote relies on this when it
  // subtracts the folders.
  return PackedEnvelope{std::move(bytes), inputs.size(), unpacked.folders,
                        unpacked.bytes,   request.lock,  std::move(kept)};
}

// Finds the size by really sealing the file for the key picture, so a call costs a full packing
// and asks the user nothing. The limit is the room itself, without the extra measuring
// sealHiddenEnvelope does, and any failure gives nothing, not just an envelope that is too large.
std::optional<std::uint64_t> envelopeSizeIfItFits(const std::filesystem::path& file,
                                                  const image::Image& keyPicture,
                                                  std::uint64_t room) {
  auto collected = envelope::collectInputs({file});
  if (std::holds_alternative<envelope::EnvelopeProblem>(collected)) return std::nullopt;
  auto sealed = envelope::sealEnvelope(std::get<std::vector<envelope::EnvelopeInput>>(collected),
                                       keyPictureIdentity(keyPicture), {room});
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&sealed)) return bytes->size();
  return std::nullopt;
}

// Builds a second Passphrase from the bytes of the first, so that one can be moved into an AgeKey
// while the other stays usable. The length is passed along, so a zero byte does not cut the copy
// short.
envelope::Passphrase copyPassphrase(const envelope::Passphrase& passphrase) {
  const auto bytes = passphrase.bytes();
  return envelope::Passphrase(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Three inputs of which one is a folder are shown as "2 files and 1 folder". The subtraction needs
// files to be at least folders, which holds for what sealHiddenEnvelope returns, as each folder is
// one of its inputs.
std::string envelopeSizeNote(const PackedEnvelope& envelope, std::uint64_t capacity) {
  return std::string(text::kEnvelopeStoredSize) + std::to_string(envelope.bytes.size()) + " of " +
         std::to_string(capacity) + " bytes (" +
         countOf(envelope.files - envelope.folders, envelope.folders) + ", " +
         std::to_string(envelope.unpackedBytes) + " bytes unpacked)";
}

std::optional<EnvelopeLock> envelopeLock(std::span<const std::uint8_t> message) {
  const envelope::HeaderParse parsed = envelope::parseAgeHeader(message);
  if (parsed.verdict == envelope::HeaderVerdict::NotAge) return std::nullopt;
  const auto& stanzas = parsed.header.stanzas;
  const auto has = [&](std::string_view type) {
    return std::any_of(stanzas.begin(), stanzas.end(), [&](const envelope::Stanza& stanza) {
      // The emptiness test must stay first, since front() on a stanza without arguments is
      // undefined.
      return !stanza.arguments.empty() && stanza.arguments.front() == type;
    });
  };
  if (parsed.verdict == envelope::HeaderVerdict::Parsed && has("scrypt"))
    return EnvelopeLock::Passphrase;
  if (parsed.verdict == envelope::HeaderVerdict::Parsed && has("X25519"))
    return EnvelopeLock::KeyPicture;
  // A header of another version or broken: opening it says why.
  return parsed.verdict == envelope::HeaderVerdict::Parsed ? EnvelopeLock::Other
                                                           : EnvelopeLock::KeyPicture;
}

std::variant<envelope::OpenedEnvelope, EnvelopeRefusal, PassphraseDeclined, SealedForOthers>
openHiddenEnvelope(Questions& ui, std::span<const std::uint8_t> message, EnvelopeLock lock,
                   const image::Image& keyPicture, const envelope::Passphrase* known) {
  // Other locks are tried with the key picture's identity too; if it does not fit, the answer is
  // SealedForOthers rather than a wrong passphrase.
  if (lock != EnvelopeLock::Passphrase) {
    auto opened = envelope::openEnvelope(message, envelope::AgeKey(keyPictureIdentity(keyPicture)));
    if (auto* envelope = std::get_if<envelope::OpenedEnvelope>(&opened))
      return std::move(*envelope);
    const auto& problem = std::get<envelope::EnvelopeProblem>(opened);
    if (problem.kind == envelope::ProblemKind::WrongKey) return SealedForOthers{};
    return envelopeRefusal(problem);
  }
  // A passphrase the user typed wrong is asked for again where the front end can ask; one given
  // beforehand is not.
  std::optional<EnvelopeRefusal> wrong;
  for (;;) {
    // A known passphrase is copied, as the key takes its own by move. Otherwise wrong is still
    // empty in the first round, so the plain question is asked, and later rounds repeat it with
    // the refusal's text. Declining ends the loop in any round.
    std::optional<envelope::Passphrase> passphrase =
        known   ? copyPassphrase(*known)
        : wrong ? ui.askPassphraseAgain(wrong->text)
                : ui.askPassphrase(PassphrasePurpose::Open);
    if (!passphrase) return PassphraseDeclined{};
    auto opened = envelope::openEnvelope(message, envelope::AgeKey(std::move(*passphrase)));
    if (auto* envelope = std::get_if<envelope::OpenedEnvelope>(&opened))
      return std::move(*envelope);
    const auto& problem = std::get<envelope::EnvelopeProblem>(opened);
    if (problem.kind != envelope::ProblemKind::WrongKey) return envelopeRefusal(problem);
    wrong = refusal(FailureKind::WrongPassphrase, text::kWrongPassphrase);
    // Only a wrong passphrase gets this far. One given beforehand would fail the same way again,
    // so it gets a single try.
    if (known || !ui.asksPassphraseAgain()) return *wrong;
  }
}

EnvelopeRefusal envelopeRefusal(const envelope::EnvelopeProblem& problem, EnvelopeStep step) {
  const FailureKind kind = kindOf(problem.kind);
  // The reason may name a member: shown with its controls escaped.
  std::string reason = envelope::escapedName(problem.reason);
  switch (problem.kind) {
    case envelope::ProblemKind::WriteFailed:
      return refusal(kind, text::kProblemWriting, std::move(reason), Severity::Critical);
    case envelope::ProblemKind::TargetExists:
    case envelope::ProblemKind::NotSingleFile:
      return refusal(kind, text::kProblemWriting, std::move(reason));
    case envelope::ProblemKind::WrongKey:
      return refusal(kind, text::kWrongPassphrase, std::move(reason));
    // The step matters only for the kinds gathered here. They share the text about damage but keep
    // their own FailureKind, so an UnpackedTooLarge problem still reports TooLarge.
    default:
      return refusal(
          kind,
          step == EnvelopeStep::Listing ? text::kEnvelopeDamagedListed : text::kEnvelopeDamaged,
          std::move(reason));
  }
}

}  // namespace velmoor::runs
