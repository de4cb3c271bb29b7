// Crash-safe writes: a temporary file in the target's folder, renamed over the target on commit.
// Every file the program writes goes through here, so what "replace" means is decided in one place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace velmoor::files {

// Whether a file already standing under the target name may be replaced.
enum class ReplacePolicy { ReplaceExisting, KeepExisting };

// Writes into a temporary file beside the target and renames it over the target on commit().
// Destroying an uncommitted writer removes the temporary file, so a failure leaves no partial
// file and never harms an existing one.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path target,
                            ReplacePolicy policy = ReplacePolicy::ReplaceExisting);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file. False (with error()) when the folder cannot be written, or when
  // the target exists and may not be replaced: refused early, before any work is written.
  bool open();
  bool write(std::span<const std::uint8_t> bytes);
  // Flushes, closes and puts the file in place. False (with error()) on any failure, and when
  // the target exists by now and may not be replaced.
  bool commit();

  const std::filesystem::path& temporaryPath() const { return temporary_; }
  const std::string& error() const { return error_; }
  // True when the last failure was an existing target that the policy keeps.
  bool keptExisting() const { return keptExisting_; }

 private:
  bool refuseExistingTarget();
  void discard();

  std::filesystem::path target_;
  ReplacePolicy policy_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
  bool keptExisting_ = false;
  std::string error_;
};

// Convenience: the whole write in one call, replacing an existing file. Returns an error text,
// or nothing on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes);

}  // namespace velmoor::files
