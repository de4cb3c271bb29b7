// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HelpPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmoor::ui {

namespace {

// Writes the built-in page to `target` unless an identical copy is already there.
QString copyOut(const QString& builtIn, const QString& target) {
  QFile source(builtIn);
  if (!source.open(QIODevice::ReadOnly)) return source.errorString();
  const QByteArray page = source.readAll();
  QFile existing(target);
  // Contents are compared, so a copy left by a different build is replaced and an identical one is
  // not rewritten. A missing or unreadable target falls through to the write.
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == page) return {};
  if (!QDir().mkpath(QFileInfo(target).absolutePath()))
    return QStringLiteral("The folder cannot be created.");
  // QSaveFile replaces the target only on commit(), so a failed write leaves the previous copy
  // whole.
  QSaveFile copy(target);
  if (!copy.open(QIODevice::WriteOnly) || copy.write(page) != page.size() || !copy.commit())
    return copy.errorString();
  return {};
}

}  // namespace

HelpPage locateHelpPage(const DataFiles& files, const QString& cacheFolder) {
  const auto found = files.find(kHelpFile);
  if (!found) {
    QStringList places;
    for (const QString& folder : files.folders())
      if (!folder.startsWith(u':')) places << QDir(folder).absoluteFilePath(kHelpFile);
    // value(0) yields an empty path when the search covered no folder on disk, where indexing
    // would need an entry.
    return {places.value(0),
            QStringLiteral("The help page was not found. It was looked for as:\n") +
                places.join(u'\n')};
  }
  // A leading colon marks a Qt resource; any other path is already a file the browser can open and
  // is returned as found.
  if (!found->startsWith(u':')) return {*found, {}};
  const QString copy = QDir(cacheFolder).absoluteFilePath(kHelpFile);
  const QString problem = copyOut(*found, copy);
  if (problem.isEmpty()) return {copy, {}};
  return {copy, QStringLiteral("The help page could not be written to\n") + copy + u'\n' + problem};
}

QString helpNotShown(const QString& path, const QString& reason) {
  return QStringLiteral("The help page could not be opened:\n") + path + u'\n' + reason;
}

}  // namespace velmoor::ui
