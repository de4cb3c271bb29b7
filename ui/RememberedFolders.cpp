// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RememberedFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace velmoor::ui {

namespace {

using runs::FilePurpose;

// Keeps choices between sessions in one QSettings object, under keys grouped as folders, filters,
// hide and windows. A purpose maps to a fixed key, so its reading and writing methods meet at the
// same entry. The reads of folder, filter and layout check what they find and fall back to a
// default when the entry is missing or no longer fits. The writing methods sync at once, so a
// choice does not wait for the settings object to be destroyed.
QString keyOf(FilePurpose purpose) {
  switch (purpose) {
    case FilePurpose::OriginalImage:
      return QStringLiteral("folders/originalImage");
    case FilePurpose::KeyImage:
      return QStringLiteral("folders/keyImage");
    case FilePurpose::MessageFile:
      return QStringLiteral("folders/messageFile");
    case FilePurpose::SaveImage:
      return QStringLiteral("folders/savedImage");
    case FilePurpose::StegImage:
      return QStringLiteral("folders/stegImage");
    case FilePurpose::SaveExtracted:
      return QStringLiteral("folders/extractedFile");
    case FilePurpose::RestoreFolder:
      return QStringLiteral("folders/restoreFolder");
  }
  // Reached by a value that has no case above. With no default label in the switch, a compiler can
  // warn when a new purpose lacks its case.
  return QStringLiteral("folders/other");
}

// "folders/savedImage" keeps its filter as "filters/savedImage".
QString filterKeyOf(FilePurpose purpose) {
  return keyOf(purpose).replace(QStringLiteral("folders/"), QStringLiteral("filters/"));
}

// Defined by exclusion: a purpose added later counts as a picture until it is listed here.
bool isPicture(FilePurpose purpose) {
  return purpose != FilePurpose::MessageFile && purpose != FilePurpose::SaveExtracted &&
         purpose != FilePurpose::RestoreFolder;
}

QString firstFolder(FilePurpose purpose) {
  if (isPicture(purpose)) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // writableLocation may name a folder that does not exist, so it is looked up on disk first.
    // Without it, pictures start in the home folder too.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  }
  return QDir::homePath();
}

}  // namespace

RememberedFolders::RememberedFolders(const QString& settingsFile)
    : settings_(
          settingsFile.isEmpty()
              ? std::make_unique<QSettings>(QStringLiteral("velmoor"), QStringLiteral("velmoor"))
              : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)) {}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
RememberedFolders::~RememberedFolders() = default;

QString RememberedFolders::startFolder(FilePurpose purpose) const {
  const QString remembered = settings_->value(keyOf(purpose)).toString();
  // A folder that has since gone is passed over but its entry stays, so it is used again once it
  // is back.
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  return firstFolder(purpose);
}

QString RememberedFolders::startFilter(FilePurpose purpose, const QStringList& filters,
                                       const QString& extension) const {
  const QString remembered = settings_->value(filterKeyOf(purpose)).toString();
  if (filters.contains(remembered)) return remembered;
  const QString pattern = QStringLiteral("*.") + extension;
  // The character after the pattern must end it: with "JPEG (*.jpg *.jpeg)", "jpg" matches by the
  // space and "jpeg" by the bracket, while "jp" does not match at all.
  for (const QString& filter : filters)
    if (!extension.isEmpty() &&
        (filter.contains(pattern + u')') || filter.contains(pattern + u' ')))
      return filter;
  // value(0) gives an empty string for an empty list, where at(0) would be out of range.
  return filters.value(0);
}

void RememberedFolders::rememberFilter(FilePurpose purpose, const QString& filter) {
  settings_->setValue(filterKeyOf(purpose), filter);
  settings_->sync();
}

void RememberedFolders::remember(FilePurpose purpose, const QString& chosenFile) {
  settings_->setValue(keyOf(purpose), QFileInfo(chosenFile).absolutePath());
  // Another copy of the program started meanwhile should find it too.
  settings_->sync();
}

bool RememberedFolders::writesByOneSteps() const {
  return settings_->value(QStringLiteral("hide/oneSteps"), false).toBool();
}

void RememberedFolders::chooseOneSteps(bool on) {
  settings_->setValue(QStringLiteral("hide/oneSteps"), on);
  settings_->sync();
}

runs::Layout RememberedFolders::hideLayout() const {
  const QString kept = settings_->value(QStringLiteral("hide/layout")).toString();
  // Anything else, a name from a later version included, is the classic record.
  for (const runs::Layout layout : {runs::Layout::Adaptive, runs::Layout::Jpeg}) {
    // The name comes from the same layoutName that chooseHideLayout writes, so the stored text and
    // this comparison cannot drift apart.
    const std::string_view name = runs::layoutName(layout);
    if (kept == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) return layout;
  }
  return runs::Layout::Classic;
}

void RememberedFolders::chooseHideLayout(runs::Layout layout) {
  const std::string_view name = runs::layoutName(layout);
  settings_->setValue(QStringLiteral("hide/layout"),
                      QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  settings_->sync();
}

// A window with no entry gives an invalid size, which ScaledTemplate::open takes as a wish for the
// template's own size.
QSize RememberedFolders::windowSize(const QString& window) const {
  return settings_->value(QStringLiteral("windows/") + window).toSize();
}

void RememberedFolders::rememberWindowSize(const QString& window, QSize size) {
  settings_->setValue(QStringLiteral("windows/") + window, size);
  settings_->sync();
}

}  // namespace velmoor::ui
