#include "ui/DataFiles.h"

#include "image/ImageFile.h"
#include "ui/ImageConversion.h"

namespace velmoor::ui {

DataFiles DataFiles::standard() {
  std::vector<std::filesystem::path> folders{"."};
#ifdef VELMOOR_DATA_DIR
  folders.emplace_back(VELMOOR_DATA_DIR);
#endif
  return DataFiles(std::move(folders));
}

std::optional<std::filesystem::path> DataFiles::find(std::string_view name) const {
  for (const auto& folder : folders_) {
    std::error_code error;
    const auto candidate = std::filesystem::absolute(folder / name, error);
    if (!error && std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

QImage DataFiles::loadPicture(std::string_view name) const {
  const auto path = find(name);
  if (!path) return {};
  const image::LoadResult loaded = image::loadImage(*path, image::FormatCode::Jpeg);
  return loaded.image ? toQImage(*loaded.image) : QImage();
}

StartupPictures StartupPictures::load(const DataFiles& files) {
  StartupPictures pictures;
  pictures.mainPicture = files.loadPicture("velmoor31.jpg");
  pictures.sidePicture = files.loadPicture("sidepanel11.jpg");
  pictures.extractBanner = files.loadPicture("unhide51.jpg");
  pictures.hideBanner = files.loadPicture("hide31.jpg");
  return pictures;
}

}  // namespace velmoor::ui
