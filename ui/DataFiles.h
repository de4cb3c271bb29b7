// Files supplied with the program (start-up pictures, help): looked up by bare name in the
// working directory first and then in the installed data folder, so that a program started from
// the desktop menu finds them too.
#pragma once

#include <QImage>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace velmoor::ui {

class DataFiles {
 public:
  explicit DataFiles(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}
  // The working directory, then the installed data folder.
  static DataFiles standard();

  std::optional<std::filesystem::path> find(std::string_view name) const;
  // A start-up picture, read as JPEG; null when it is missing or unreadable.
  QImage loadPicture(std::string_view name) const;

 private:
  std::vector<std::filesystem::path> folders_;
};

// The pictures the main window loads once at start-up.
struct StartupPictures {
  QImage mainPicture;
  QImage sidePicture;
  QImage hideBanner;
  QImage extractBanner;

  static StartupPictures load(const DataFiles& files);
};

inline constexpr std::string_view kHelpFile = "Velmoor_Help_2_1_Demo.html";

}  // namespace velmoor::ui
