// Whole-file reads and crash-safe writes (temporary file in the same folder, then rename).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmoor::image {

// Reads a whole regular file of at most maxBytes. On failure returns nothing and sets error.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path,
                                                       std::uint64_t maxBytes, std::string& error);

// Writes into a temporary file beside the target and renames it over the target on commit().
// Destroying an uncommitted writer removes the temporary file, so a failure leaves no partial
// file and never harms an existing one.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file. False (with error()) when the folder cannot be written.
  bool open();
  bool write(std::span<const std::uint8_t> bytes);
  // Flushes, closes and renames into place. False (with error()) on any failure.
  bool commit();

  const std::filesystem::path& temporaryPath() const { return temporary_; }
  const std::string& error() const { return error_; }

 private:
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
  std::string error_;
};

// Convenience: the whole write in one call. Returns an error text, or nothing on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes);

}  // namespace velmoor::image
