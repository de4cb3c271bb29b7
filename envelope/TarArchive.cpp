// SPDX-License-Identifier: GPL-3.0-or-later
// libarchive's pax writer and tar reader, over memory: zstd on writing, the compressions `tar`
// writes on reading.
#include "envelope/TarArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "envelope/MemberName.h"
#include "files/FileDescriptor.h"

namespace velmoor::envelope {

using files::FileDescriptor;

namespace {

// Size in bytes (65536) of the buffer through which file data passes, both when packing and when
// reading, so memory use does not grow with a member's size.
constexpr std::size_t kBlockBytes = 64 * 1024;

// archive_free serves readers and writers alike, and closes an archive that is still open. A
// writer dropped after an error may therefore still call appendOutput.
struct ArchiveDeleter {
  void operator()(archive* a) const { archive_free(a); }
};
using ArchivePointer = std::unique_ptr<archive, ArchiveDeleter>;
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

EnvelopeProblem problem(ProblemKind kind, std::string reason) { return {kind, std::move(reason)}; }

// libarchive converts names between the pax headers' UTF-8 and the locale's character set, and
// fails on any name outside the "C" locale's ASCII. Names here are UTF-8 throughout, so the
// calling thread, and it alone, uses a UTF-8 locale while an archive is open.
class Utf8Locale {
 public:
  // Only the character set comes from C.UTF-8; with no base locale given, the other categories are
  // those of "C". If the system lacks C.UTF-8, the thread's locale stays as it was and the
  // destructor has nothing to undo.
  Utf8Locale() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (utf8_ != locale_t{}) previous_ = ::uselocale(utf8_);
  }
  // The thread must leave the locale before it is freed, since freeing one in use is undefined.
  // The switch is per thread, so the object has to be destroyed on the thread that made it.
  ~Utf8Locale() {
    if (utf8_ == locale_t{}) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }
  // A copy would free the same locale twice.
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_{};
};

// ---- writing ----

struct MemoryOutput {
  // Not owned: the vector must outlive the archive that writes to it.
  std::vector<std::uint8_t>* bytes;
  std::uint64_t maxBytes;
  // Set by appendOutput so that libraryProblem can tell a full buffer from other failures of the
  // library.
  bool tooLarge = false;
};

// libarchive calls this with compressed output whenever it has some to hand over, so the limit
// applies to the compressed size. With maxBytes 100 and 60 bytes held, 40 more are accepted and 41
// are refused; a refused block leaves the vector unchanged.
la_ssize_t appendOutput(archive*, void* context, const void* buffer, size_t length) {
  auto* output = static_cast<MemoryOutput*>(context);
  if (output->bytes->size() + length > output->maxBytes) {
    output->tooLarge = true;
    return -1;
  }
  const auto* start = static_cast<const std::uint8_t*>(buffer);
  output->bytes->insert(output->bytes->end(), start, start + length);
  return static_cast<la_ssize_t>(length);
}

// Always returns a problem, so callers may dereference the result. The flag is looked at first
// because libarchive knows only that the callback failed, not why.
std::optional<EnvelopeProblem> libraryProblem(archive* a, const MemoryOutput& output) {
  if (output.tooLarge)
    return problem(ProblemKind::TooLarge, "the files do not fit in the room for the message");
  return problem(ProblemKind::InputUnreadable, archive_error_string(a));
}

// Copies exactly `size` bytes of an open file into the archive.
std::optional<EnvelopeProblem> copyFileData(archive* a, int fd, std::uint64_t size,
                                            const EnvelopeInput& input,
                                            const MemoryOutput& output) {
  std::vector<std::uint8_t> block(kBlockBytes);
  std::uint64_t left = size;
  while (left > 0) {
    // Never asks for more than the header declared, so a file that grows meanwhile is cut at the
    // size taken by fstat. A size of 70000 takes at least two reads, of at most 65536 bytes and
    // then of what is left.
    const ssize_t got = ::read(fd, block.data(), std::min<std::uint64_t>(left, block.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      return problem(ProblemKind::InputUnreadable,
                     input.source.string() + ": " + std::strerror(errno));
    // End of file before `left` reached zero: the header already promises more bytes than there
    // are, so packing fails instead of storing a member with made-up content.
    if (got == 0)
      return problem(ProblemKind::InputUnreadable,
                     input.source.string() + " became shorter while it was read");
    // The compressor holds data back, so a full output buffer may show up here, at a later header
    // or only when the archive is closed.
    if (archive_write_data(a, block.data(), static_cast<std::size_t>(got)) != got)
      return libraryProblem(a, output);
    left -= static_cast<std::uint64_t>(got);
  }
  return std::nullopt;
}

// Writes one input as a header and, for a file, its data. The name is settled before the file
// system is touched, and the checks on the file are made on the open descriptor, so they hold for
// the very file that is read even if its path is replaced meanwhile.
std::optional<EnvelopeProblem> packOne(archive* a, const EnvelopeInput& input,
                                       const MemoryOutput& output) {
  const NormalisedName name = normaliseMemberName(input.name);
  // An empty name without a reported problem is refused too: it would stand for the archive's
  // root, which the reader skips.
  if (name.problem || name.name.empty())
    return problem(ProblemKind::InputUnsupported,
                   name.problem.value_or("\"" + input.name + "\" is no name for a file"));
  // Refused here only: a reader restores such names, and shows them escaped.
  if (auto deceptive = deceptiveNameProblem(name.name))
    return problem(ProblemKind::InputUnsupported, std::move(*deceptive));
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe; the type check
  // below then turns the pipe down. O_NOFOLLOW makes a link as the last part of the path fail with
  // ELOOP.
  const FileDescriptor file(::open(input.source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK |
                                                             (input.followLink ? 0 : O_NOFOLLOW)));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0) {
    if (errno == ELOOP)
      return problem(
          ProblemKind::InputUnsupported,
          input.source.string() + " is a symbolic link: only files and folders are packed");
    return problem(ProblemKind::InputUnreadable,
                   input.source.string() + ": " + std::strerror(errno));
  }
  const bool folder = S_ISDIR(status.st_mode);
  if (!folder && !S_ISREG(status.st_mode))
    return problem(ProblemKind::InputUnsupported,
                   input.source.string() + " is neither a file nor a folder");

  std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
  archive_entry_copy_pathname(entry.get(), name.name.c_str());
  archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry.get(), status.st_mode & 07777);
  // The size goes into the header ahead of the data, and copyFileData must then deliver exactly
  // that many bytes.
  archive_entry_set_size(entry.get(), folder ? 0 : status.st_size);
  archive_entry_set_mtime(entry.get(), status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  // Warnings count as failures too, so a header libarchive could store only in part ends the
  // packing.
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) return libraryProblem(a, output);
  if (folder) return std::nullopt;
  return copyFileData(a, file.get(), static_cast<std::uint64_t>(status.st_size), input, output);
}

// ---- reading ----

std::optional<EnvelopeProblem> memberFromEntry(archive_entry* entry, ArchiveMember& member) {
  const char* rawName = archive_entry_pathname(entry);
  const std::string shown = rawName != nullptr ? rawName : "";
  NormalisedName name = normaliseMemberName(shown);
  if (name.problem) return problem(ProblemKind::UnsafeMember, *name.problem);
  const auto unsafe = [&](const char* what) {
    return problem(ProblemKind::UnsafeMember,
                   "\"" + shown + "\" is " + what + ": only files and folders are restored");
  };
  // Asked before the type, because a hard link may carry the type of a regular file.
  if (archive_entry_hardlink(entry) != nullptr) return unsafe("a hard link");
  const auto type = archive_entry_filetype(entry);
  if (type == AE_IFLNK) return unsafe("a symbolic link");
  if (type == AE_IFCHR || type == AE_IFBLK) return unsafe("a device");
  if (type == AE_IFIFO) return unsafe("a pipe");
  if (type != AE_IFREG && type != AE_IFDIR) return unsafe("of an unknown kind");
  // Sparse files have the regular type as well, so the type checks above let them through.
  if (archive_entry_sparse_count(entry) > 0) return unsafe("a sparse file");
  // The size feeds the running total in readArchive and the length check in readMemberData; a
  // negative one would become huge when cast to unsigned.
  if (type == AE_IFREG && (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0))
    return problem(ProblemKind::ArchiveDamaged, "\"" + shown + "\" declares no size");
  // An empty name is left to folders alone, where it means the root of the archive.
  if (type == AE_IFREG && name.name.empty()) return unsafe("a file without a name");

  member.name = std::move(name.name);
  member.kind = type == AE_IFDIR ? ArchiveMember::Kind::Folder : ArchiveMember::Kind::File;
  member.size = type == AE_IFREG ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
  member.permissions = archive_entry_perm(entry) & 07777;
  member.modifiedSeconds = archive_entry_mtime(entry);
  member.modifiedNanoseconds = static_cast<std::uint32_t>(archive_entry_mtime_nsec(entry));
  return std::nullopt;
}

// Reads a file's data to its end and compares the length with the header. Without a visitor the
// data is only checked. Blocks handed on before a failure are not taken back, so the caller has to
// discard them.
std::optional<EnvelopeProblem> readMemberData(archive* a, const ArchiveMember& member,
                                              const DataVisitor& onData) {
  std::vector<std::uint8_t> block(kBlockBytes);
  std::uint64_t total = 0;
  while (true) {
    const la_ssize_t got = archive_read_data(a, block.data(), block.size());
    if (got < 0)
      return problem(ProblemKind::ArchiveDamaged,
                     "\"" + member.name + "\": " + archive_error_string(a));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // Leaves before the visitor sees the block that goes too far: with a size of 10 and 12 bytes
    // read, nothing of that block is passed on and the comparison below reports the damage.
    if (total > member.size) break;
    if (onData) {
      if (auto failed = onData({block.data(), static_cast<std::size_t>(got)})) return failed;
    }
  }
  if (total != member.size)
    return problem(ProblemKind::ArchiveDamaged,
                   "\"" + member.name + "\" is not as long as its header declares");
  return std::nullopt;
}

// libarchive's own decoders only (each filter refuses to start an outside program), and its tar
// format alone: whatever else the bytes are, they are no archive here.
ArchivePointer openReader(std::span<const std::uint8_t> bytes) {
  ArchivePointer a(archive_read_new());
  if (!a || archive_read_support_filter_none(a.get()) != ARCHIVE_OK ||
      archive_read_support_filter_gzip(a.get()) != ARCHIVE_OK ||
      archive_read_support_filter_bzip2(a.get()) != ARCHIVE_OK ||
      archive_read_support_filter_xz(a.get()) != ARCHIVE_OK ||
      archive_read_support_filter_lzma(a.get()) != ARCHIVE_OK ||
      archive_read_support_filter_lzip(a.get()) != ARCHIVE_OK ||
      archive_read_support_filter_zstd(a.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
      archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return nullptr;
  return a;
}

}  // namespace

std::variant<std::vector<std::uint8_t>, EnvelopeProblem> packArchive(
    const std::vector<EnvelopeInput>& inputs, std::uint64_t maxBytes) {
  // Locals are destroyed in reverse order, and the order here counts: the archive goes first,
  // while the output it may still flush into and the locale are both alive.
  const Utf8Locale locale;
  std::vector<std::uint8_t> bytes;
  MemoryOutput output{&bytes, maxBytes};
  ArchivePointer a(archive_write_new());
  const std::string level = std::to_string(kCompressionLevel);
  // The steps depend on their order: the level can be set only once the zstd filter is there, and
  // all settings must precede the open.
  if (!a || archive_write_set_format_pax(a.get()) != ARCHIVE_OK ||
      archive_write_add_filter_zstd(a.get()) != ARCHIVE_OK ||
      archive_write_set_filter_option(a.get(), "zstd", "compression-level", level.c_str()) !=
          ARCHIVE_OK ||
      // No padding after the zstd frame, which zstd itself would take for a broken frame.
      archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
      archive_write_open(a.get(), &output, nullptr, appendOutput, nullptr) != ARCHIVE_OK)
    return problem(ProblemKind::InputUnreadable, a ? archive_error_string(a.get()) : "no memory");
  for (const EnvelopeInput& input : inputs)
    if (auto failed = packOne(a.get(), input, output)) return *failed;
  // Closing writes the end of the tar stream and what the compressor still holds, so `bytes` is
  // complete only afterwards and the size limit may be hit as late as here.
  if (archive_write_close(a.get()) != ARCHIVE_OK) return *libraryProblem(a.get(), output);
  return bytes;
}

// A name selects itself and everything below it: "docs" takes "docs" and "docs/a.txt" but not
// "docs2/a.txt", whose fifth character is no slash. Names are compared as given, without
// normalising them.
bool isSelected(const std::vector<std::string>& only, const std::string& member) {
  if (only.empty()) return true;
  return std::any_of(only.begin(), only.end(), [&](const std::string& name) {
    return member == name ||
           (member.size() > name.size() && member.compare(0, name.size(), name) == 0 &&
            member[name.size()] == '/');
  });
}

// Looks no further than the first header, so damage later on goes unnoticed, while a tar stream
// without any member gives false.
bool looksLikeArchive(std::span<const std::uint8_t> bytes) {
  const Utf8Locale locale;
  ArchivePointer a = openReader(bytes);
  archive_entry* entry = nullptr;
  return a && archive_read_next_header(a.get(), &entry) == ARCHIVE_OK;
}

// Goes through the stream once, in archive order, calling onMember before the member's data goes
// to onData. A problem from either visitor ends the reading and is returned as it is. Later
// members are still unchecked when earlier ones are delivered, so a caller that must not act on a
// bad archive needs a pass of its own beforehand.
std::optional<EnvelopeProblem> readArchive(std::span<const std::uint8_t> bytes,
                                           const ReadLimits& limits, const MemberVisitor& onMember,
                                           const DataVisitor& onData) {
  const Utf8Locale locale;
  ArchivePointer a = openReader(bytes);
  if (!a) return problem(ProblemKind::NotArchive, "the envelope holds no tar stream");
  std::uint64_t declared = 0;
  std::uint64_t members = 0;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) return std::nullopt;
    if (status != ARCHIVE_OK)
      return problem(
          ProblemKind::ArchiveDamaged,
          std::string("the compressed tar stream is damaged: ") + archive_error_string(a.get()));
    ArchiveMember member;
    if (auto failed = memberFromEntry(entry, member)) return failed;
    declared += member.size;  // each size is below 2^63, so two never wrap
    // Checked on declared sizes, before the member's data is read. With a limit of 100, members of
    // 60 and 40 bytes pass, while 60 and 50 stop at the second. Members that are not selected
    // count as well.
    if (declared > limits.maxUnpackedBytes)
      return problem(ProblemKind::UnpackedTooLarge,
                     "the files would take " + std::to_string(declared) +
                         " bytes or more unpacked, above the limit of " +
                         std::to_string(limits.maxUnpackedBytes));
    // A limit of 3 lets three members through and refuses the fourth; the root folder and
    // unselected members are counted too.
    if (++members > limits.maxMembers)
      return problem(ProblemKind::UnpackedTooLarge, "the envelope holds more than " +
                                                        std::to_string(limits.maxMembers) +
                                                        " files and folders, the most it may");
    if (member.name.empty()) continue;  // "./": the folder restored into, which keeps its own
    if (!isSelected(limits.only, member.name)) {
      if (member.kind == ArchiveMember::Kind::File) {
        // Read without a visitor, so that a wrong length is found even in a file nobody asked for.
        if (auto failed = readMemberData(a.get(), member, {})) return failed;
      }
      continue;
    }
    if (onMember) {
      if (auto failed = onMember(member)) return failed;
    }
    if (member.kind == ArchiveMember::Kind::File) {
      if (auto failed = readMemberData(a.get(), member, onData)) return failed;
    }
  }
}

}  // namespace velmoor::envelope
