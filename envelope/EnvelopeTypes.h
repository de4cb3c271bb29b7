// SPDX-License-Identifier: GPL-3.0-or-later
// What the envelope's parts hand each other and its callers: problems with their kind, the files
// going in, and the members coming out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmoor::envelope {

enum class ProblemKind {
  InputUnreadable,   // a file to pack cannot be read, or changed while being read
  InputUnsupported,  // a link, device or pipe to pack, or a name that cannot be stored
  TooLarge,          // the envelope would exceed the room it was given
  NotAge,            // the message is not an age file
  UnsupportedAge,    // an age file of another version, or asking for too much scrypt work
  Malformed,         // an age header that breaks the format's rules
  WrongKey,          // a sound age file that this passphrase or identity does not open
  Damaged,           // changed since it was written: a MAC or tag fails, chunks are missing
  NotArchive,        // the plaintext is not a compressed tar stream (use the plain bytes)
  UnsafeMember,      // a member that would land outside the folder, or is no file or folder
  ArchiveDamaged,    // the compressed tar stream breaks off or contradicts itself
  UnpackedTooLarge,  // more than a limit (bytes, members, depth) or the free space allows
  TargetExists,      // a restored name is taken and may not be replaced
  NotSingleFile,     // a single file's bytes were asked for, but the envelope holds more
  WriteFailed        // the system refused a write while restoring
};

struct EnvelopeProblem {
  ProblemKind kind;
  std::string reason;  // for the user; names the file or member concerned
};

// A file or folder to pack, and the name it gets inside: relative, UTF-8, '/' between folders.
struct EnvelopeInput {
  std::filesystem::path source;
  std::string name;
  // The source is a link the caller made to its own file (a copy of standard input under
  // /proc/self/fd): followed, where a link met among the files named is refused.
  bool followLink = false;
};

// A member as its tar header declares it.
struct ArchiveMember {
  enum class Kind { File, Folder };
  std::string name;  // checked by memberNameProblem and normalised: no "./", no trailing '/'
  Kind kind = Kind::File;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // the low 12 mode bits
  std::int64_t modifiedSeconds = 0;
  std::uint32_t modifiedNanoseconds = 0;
};

}  // namespace velmoor::envelope
