// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <span>

#include "image/ImageFile.h"
#include "ui/ImageConversion.h"

namespace velmoor::ui {

// Finds the program's supplied files by trying a list of folders in order, and turns the pictures
// among them into images. The standard list runs from the working directory through the installed
// data folder to the built-in resources, so an earlier copy hides a later one. A picture that
// can't be had comes back as a null image rather than an error.
DataFiles DataFiles::standard(const QString& programFolder) {
  return DataFiles(
      {QStringLiteral("."),
       QDir::cleanPath(programFolder + u'/' + QStringLiteral(VELMOOR_DATA_FROM_PROGRAM)),
       builtIn()});
}

QString DataFiles::builtIn() { return QStringLiteral(":/velmoor"); }

std::optional<QString> DataFiles::find(const QString& name) const {
  for (const QString& folder : folders_) {
    // A folder that happens to bear the name is passed over. The path is made absolute because "."
    // is relative to the working directory at the time of the call.
    const QFileInfo candidate(QDir(folder).filePath(name));
    if (candidate.isFile()) return candidate.absoluteFilePath();
  }
  return std::nullopt;
}

QImage DataFiles::loadPicture(const QString& name) const {
  const auto path = find(name);
  if (!path) return {};
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // This is only a view of the array's memory, so `bytes` must live until decoding is done.
  const std::span<const std::uint8_t> content(
      reinterpret_cast<const std::uint8_t*>(bytes.constData()),
      static_cast<std::size_t>(bytes.size()));
  const image::LoadResult loaded = image::decodeImage(content, image::FormatCode::Jpeg);
  return loaded.image ? toQImage(*loaded.image) : QImage();
}

// Each picture is loaded independently, so a missing one stays null while the others still load.
StartupPictures StartupPictures::load(const DataFiles& files) {
  StartupPictures pictures;
  pictures.mainPicture = files.loadPicture(QStringLiteral("velmoor31.jpg"));
  pictures.sidePicture = files.loadPicture(QStringLiteral("sidepanel11.jpg"));
  pictures.extractBanner = files.loadPicture(QStringLiteral("unhide51.jpg"));
  pictures.hideBanner = files.loadPicture(QStringLiteral("hide31.jpg"));
  return pictures;
}

QIcon applicationIcon() {
  QIcon icon;
  for (const char* size : {"16x16", "32x32", "48x48", "128x128", "256x256"})
    icon.addFile(DataFiles::builtIn() + QStringLiteral("/icons/hicolor/") + QLatin1String(size) +
                 QStringLiteral("/apps/" VELMOOR_APP_ID ".png"));
  return icon;
}

}  // namespace velmoor::ui
