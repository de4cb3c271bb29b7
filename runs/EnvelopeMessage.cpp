// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/EnvelopeMessage.h"

#include <sodium.h>

#include <algorithm>
#include <new>

#include "envelope/AgeFormat.h"
#include "files/PrivateFile.h"
#include "keying/SealKey.h"
#include "runs/Messages.h"

namespace velmoor::runs {

namespace {

EnvelopeRefusal refusal(std::string_view text, std::string reason = {},
                        Severity severity = Severity::Warning) {
  return {text, std::move(reason), severity};
}

std::uint64_t unpackedSize(const std::vector<envelope::EnvelopeInput>& inputs) {
  std::uint64_t total = 0;
  for (const auto& input : inputs) {
    std::error_code error;
    if (std::filesystem::is_regular_file(input.source, error))
      total += std::filesystem::file_size(input.source, error);
  }
  return total;
}

// The passphrase the user chose for a new envelope; a refusal when it is empty.
std::variant<envelope::Passphrase, EnvelopeRefusal, PassphraseDeclined> newPassphrase(
    Questions& ui) {
  std::optional<envelope::Passphrase> passphrase = ui.askPassphrase(PassphrasePurpose::Seal);
  if (!passphrase) return PassphraseDeclined{};
  if (passphrase->bytes().empty()) return refusal(text::kPassphraseEmpty);
  return std::move(*passphrase);
}

}  // namespace

envelope::AgeIdentity keyPictureIdentity(const image::Image& keyPicture) {
  return envelope::AgeIdentity::fromSealKey(keying::deriveSealKey(keyPicture).bytes);
}

std::optional<std::string> writeKeyPictureIdentity(const image::Image& keyPicture,
                                                   const std::filesystem::path& file) {
  const std::string text = envelope::identityFileText(keyPictureIdentity(keyPicture));
  auto failed = files::writeNewPrivateFile(
      file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  envelope::requireSodium();
  sodium_memzero(const_cast<char*>(text.data()), text.size());
  return failed;
}

std::variant<PackedEnvelope, EnvelopeRefusal> sealHiddenEnvelope(Questions& ui,
                                                                 const EnvelopeRequest& request,
                                                                 const image::Image& keyPicture,
                                                                 std::uint64_t room,
                                                                 bool& declined) {
  declined = false;
  auto collected = envelope::collectInputs(request.inputs);
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&collected))
    return refusal(text::kCannotPackFiles, problem->reason);
  const auto& inputs = std::get<std::vector<envelope::EnvelopeInput>>(collected);

  std::optional<envelope::AgeKey> key;
  std::optional<envelope::Passphrase> kept;
  if (request.lock == EnvelopeLock::Passphrase) {
    auto asked = newPassphrase(ui);
    if (std::holds_alternative<PassphraseDeclined>(asked)) {
      declined = true;
      return refusal({});
    }
    if (auto* refused = std::get_if<EnvelopeRefusal>(&asked)) return std::move(*refused);
    kept = copyPassphrase(std::get<envelope::Passphrase>(asked));
    key.emplace(std::move(std::get<envelope::Passphrase>(asked)));
  } else {
    key.emplace(keyPictureIdentity(keyPicture));
  }
  auto sealed = envelope::sealEnvelope(inputs, *key, {room});
  if (auto* problem = std::get_if<envelope::EnvelopeProblem>(&sealed)) {
    if (problem->kind == envelope::ProblemKind::TooLarge) return refusal(text::kTooLarge);
    return refusal(text::kCannotPackFiles, problem->reason);
  }
  return PackedEnvelope{std::move(std::get<std::vector<std::uint8_t>>(sealed)), inputs.size(),
                        unpackedSize(inputs), request.lock, std::move(kept)};
}

envelope::Passphrase copyPassphrase(const envelope::Passphrase& passphrase) {
  const auto bytes = passphrase.bytes();
  return envelope::Passphrase(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string envelopeSizeNote(const PackedEnvelope& envelope, std::uint64_t capacity) {
  return std::string(text::kEnvelopeStoredSize) + std::to_string(envelope.bytes.size()) + " of " +
         std::to_string(capacity) + " bytes (" + std::to_string(envelope.files) +
         " files and folders, " + std::to_string(envelope.unpackedBytes) + " bytes unpacked)";
}

std::optional<EnvelopeLock> envelopeLock(std::span<const std::uint8_t> message) {
  const envelope::HeaderParse parsed = envelope::parseAgeHeader(message);
  if (parsed.verdict == envelope::HeaderVerdict::NotAge) return std::nullopt;
  const auto& stanzas = parsed.header.stanzas;
  const auto has = [&](std::string_view type) {
    return std::any_of(stanzas.begin(), stanzas.end(), [&](const envelope::Stanza& stanza) {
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

std::variant<envelope::OpenedEnvelope, EnvelopeRefusal, PassphraseDeclined> openHiddenEnvelope(
    Questions& ui, std::span<const std::uint8_t> message, EnvelopeLock lock,
    const image::Image& keyPicture, const envelope::Passphrase* known) {
  std::optional<envelope::AgeKey> key;
  if (lock == EnvelopeLock::Passphrase) {
    std::optional<envelope::Passphrase> passphrase =
        known ? copyPassphrase(*known) : ui.askPassphrase(PassphrasePurpose::Open);
    if (!passphrase) return PassphraseDeclined{};
    key.emplace(std::move(*passphrase));
  } else {
    key.emplace(keyPictureIdentity(keyPicture));
  }
  auto opened = envelope::openEnvelope(message, *key);
  if (auto* envelope = std::get_if<envelope::OpenedEnvelope>(&opened)) return std::move(*envelope);
  const auto& problem = std::get<envelope::EnvelopeProblem>(opened);
  if (problem.kind != envelope::ProblemKind::WrongKey) return envelopeRefusal(problem);
  return refusal(lock == EnvelopeLock::Passphrase ? text::kWrongPassphrase
                                                  : text::kEnvelopeForOtherKey);
}

EnvelopeRefusal envelopeRefusal(const envelope::EnvelopeProblem& problem) {
  switch (problem.kind) {
    case envelope::ProblemKind::WriteFailed:
      return refusal(text::kProblemWriting, problem.reason, Severity::Critical);
    case envelope::ProblemKind::TargetExists:
    case envelope::ProblemKind::NotSingleFile:
      return refusal(text::kProblemWriting, problem.reason);
    case envelope::ProblemKind::WrongKey:
      return refusal(text::kWrongPassphrase, problem.reason);
    default:
      return refusal(text::kEnvelopeDamaged, problem.reason);
  }
}

}  // namespace velmoor::runs
