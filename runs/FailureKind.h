// SPDX-License-Identifier: GPL-3.0-or-later
// Why a run failed, as a value: decided where the failure is decided, so that a front end reports
// it without reading the message's words. The command line prints each kind's name in its JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmoor::runs {

enum class FailureKind {
  Other,              // nothing more particular is known
  Usage,              // the command line itself cannot be followed
  Io,                 // a file could not be read or written: the system said no
  UnreadablePicture,  // a picture that cannot be read or decoded
  NoCapacity,         // a carrier too narrow to hold any message
  KeyRefused,         // a key picture that gives poor key material
  TooLarge,           // the message does not fit in the carrier
  Exists,             // an output's name is taken and may not be replaced
  UnsafeName,         // a name or extension that cannot be used as a file name
  NoHiddenFile,       // nothing hidden for this key picture (a wrong key picture looks the same)
  Damaged,            // a hidden file or envelope changed, cut or contradicting itself
  WrongPassphrase,    // the passphrase given does not open the envelope
  NoPassphrase,       // an envelope needs a passphrase and none was given
  PassphraseRefused,  // a passphrase that is empty, too long, or typed differently twice
  OtherRecipient,  // an envelope sealed for someone else: neither the key picture nor a passphrase
  NotEnvelope,     // an envelope's files were asked for, but the hidden file is none
  Unsupported,     // an age file of another version, or asking for too much work
  SeveralFiles,    // one file's bytes were asked for, but the envelope holds several
  NoSuchMember,    // a member asked for by name is not in the envelope
  NoMemory,        // memory ran out
  JpegSource,      // a carrier that is, or was decompressed from, a JPEG: any hide shows
};

// The kind's stable name: "wrong_passphrase".
std::string_view failureKindName(FailureKind kind);

// The figures behind a "too large" refusal: bytes needed against bytes that fit.
struct SizeFigures {
  std::uint64_t needed = 0;    // the message, or for an envelope its size after compression
  bool neededAtLeast = false;  // `needed` is a lower bound: reading or packing stopped there
  std::uint64_t fit = 0;       // the most a message may take in this carrier
  bool envelope = false;       // `needed` is an envelope's size after compression
  // For a plain file that is too large: the envelope it would make, when that fits.
  std::optional<std::uint64_t> compressedFits = std::nullopt;
};

enum class FrontEnd;

// The figures in words: "the file takes 400000 bytes; at most 111999 bytes fit in this picture",
// and the way out in the front end's words.
std::string tooLargeReason(const SizeFigures& figures, FrontEnd frontEnd);

}  // namespace velmoor::runs
