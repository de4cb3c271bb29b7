// SPDX-License-Identifier: GPL-3.0-or-later
// The envelope as the message a run hides and finds: the files named, packed and sealed with a
// passphrase or the key picture's age identity; and on extraction, opened, listed and restored.
// The runs call these steps; front ends only answer the passphrase and folder questions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "envelope/Envelope.h"
#include "image/Image.h"
#include "runs/Interaction.h"

namespace velmoor::runs {

// What seals an envelope, or opens one.
enum class EnvelopeLock {
  KeyPicture,  // the key picture's own age identity
  Passphrase,  // a passphrase (age's scrypt recipient)
  Other        // a recipient Velmoor does not hold: sealed by another tool for someone else
};

// The files a hide run packs into an envelope and what seals it.
struct EnvelopeRequest {
  std::vector<std::filesystem::path> inputs;
  EnvelopeLock lock = EnvelopeLock::KeyPicture;
  // Files stored under a name given outright, not their own: the command line's copy of
  // standard input.
  std::vector<envelope::EnvelopeInput> named = {};
};

// What a hide run put into its envelope, for front ends that report it.
struct PackedEnvelope {
  std::vector<std::uint8_t> bytes;  // the message to hide
  std::size_t files = 0;            // files and folders packed
  std::size_t folders = 0;          // of which folders
  std::uint64_t unpackedBytes = 0;  // the files' own sizes together
  EnvelopeLock lock = EnvelopeLock::KeyPicture;
  // The passphrase it was sealed with, for the adaptive layout's keys.
  std::optional<envelope::Passphrase> passphrase;
};

// A copy of a passphrase, for a second use of it.
envelope::Passphrase copyPassphrase(const envelope::Passphrase& passphrase);

// How an extract run treats a hidden file stored with the extension "age".
enum class EnvelopeHandling {
  Raw,              // writes it as NAME.age, as any other hidden file
  Open,             // opens it; without a passphrase when one is needed, nothing is written
  OpenOrKeepSealed  // opens it; when the user gives no passphrase, writes it as NAME.age
};

// A refusal in the user's words: the run's text and why.
struct EnvelopeRefusal {
  std::string_view text;
  std::string reason;
  Severity severity = Severity::Warning;  // critical when the system failed, not the input
  FailureKind kind = FailureKind::Other;
  std::optional<SizeFigures> size = {};  // of a "too large" refusal
};

// Compression is measured up to this many times the room: more is beyond what text or pictures
// compress to, and would only cost time.
inline constexpr std::uint64_t kMostLikelyCompression = 20;

// The size of `file` alone in an envelope sealed for the key picture, when it is at most `room`.
std::optional<std::uint64_t> envelopeSizeIfItFits(const std::filesystem::path& file,
                                                  const image::Image& keyPicture,
                                                  std::uint64_t room);

// The identity a key picture seals envelopes for.
envelope::AgeIdentity keyPictureIdentity(const image::Image& keyPicture);

// Writes the key picture's age identity to a new file only its owner may read, so that
// `age -d -i FILE` opens envelopes sealed for it. Returns why it could not, or nothing.
std::optional<EnvelopeRefusal> writeKeyPictureIdentity(const image::Image& keyPicture,
                                                       const std::filesystem::path& file);

// Packs and seals the request's files for a message of at most `room` bytes, asking for the
// passphrase when the request wants one. A refusal says why; `declined` is set when the user
// gave no passphrase.
std::variant<PackedEnvelope, EnvelopeRefusal> sealHiddenEnvelope(Interaction& ui,
                                                                 const EnvelopeRequest& request,
                                                                 const image::Image& keyPicture,
                                                                 std::uint64_t room,
                                                                 bool& declined);

// The line that tells how large the envelope is against the carrier's capacity.
std::string envelopeSizeNote(const PackedEnvelope& envelope, std::uint64_t capacity);

// What opens the age file `message`, read from its header alone; nothing when it is no age file
// (then it is written as it is, like any hidden file).
std::optional<EnvelopeLock> envelopeLock(std::span<const std::uint8_t> message);

// The user declined to give the passphrase.
struct PassphraseDeclined {};
// A sound age file with no passphrase stanza that the key picture's identity does not open: an
// age file for other recipients, hidden as it is.
struct SealedForOthers {};

// Opens a hidden envelope: with the key picture's identity when it is sealed for it, else with
// the passphrase the user gives.
std::variant<envelope::OpenedEnvelope, EnvelopeRefusal, PassphraseDeclined, SealedForOthers>
openHiddenEnvelope(Questions& ui, std::span<const std::uint8_t> message, EnvelopeLock lock,
                   const image::Image& keyPicture, const envelope::Passphrase* known = nullptr);

// The refusal for a problem the envelope library reports while listing or restoring (a damaged
// envelope's text then says nothing was restored) or only listing.
enum class EnvelopeStep { Restoring, Listing };
EnvelopeRefusal envelopeRefusal(const envelope::EnvelopeProblem& problem,
                                EnvelopeStep step = EnvelopeStep::Restoring);

}  // namespace velmoor::runs
