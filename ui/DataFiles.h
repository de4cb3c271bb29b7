// SPDX-License-Identifier: GPL-3.0-or-later
// Files supplied with the program (start-up pictures, help page, icon). A file is looked for by
// its bare name in the working directory first, so that a user can replace it; then in the data
// folder installed beside the program, wherever the installed tree was moved; last among the
// copies built into the program, so that the windows are complete from any folder.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmoor::ui {

class DataFiles {
 public:
  explicit DataFiles(QStringList folders) : folders_(std::move(folders)) {}
  // The working directory, the installed data folder as seen from `programFolder` (the folder
  // holding the running program), and the built-in copies.
  static DataFiles standard(const QString& programFolder);
  // The folder of the built-in copies.
  static QString builtIn();

  // The full path of the first copy found; built-in copies have paths starting with ":/".
  std::optional<QString> find(const QString& name) const;
  // A start-up picture, read as JPEG; null when it is missing or unreadable.
  QImage loadPicture(const QString& name) const;
  const QStringList& folders() const { return folders_; }

 private:
  QStringList folders_;
};

// The pictures the main window loads once at start-up.
struct StartupPictures {
  QImage mainPicture;
  QImage sidePicture;
  QImage hideBanner;
  QImage extractBanner;

  static StartupPictures load(const DataFiles& files);
};

inline const QString kHelpFile = QStringLiteral("Velmoor_Help_2_1_Demo.html");

// The application's icon at every size it is drawn in, from the built-in copies.
QIcon applicationIcon();

}  // namespace velmoor::ui
