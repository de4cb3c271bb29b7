// SPDX-License-Identifier: GPL-3.0-or-later
// The folder in which each kind of file dialog last chose a file, the hide dialog's choices of
// writing and layout, and the windows' sizes, kept across sessions. Until a
// kind has been used, its dialog starts in the user's Pictures folder (pictures) or home folder
// (other files), never in the folder the program was started from. Save dialogs also keep the
// filter, and with it the format, last chosen.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

#include "runs/Interaction.h"
#include "runs/Layout.h"

class QSettings;

namespace velmoor::ui {

class RememberedFolders {
 public:
  // `settingsFile` empty: the user's own settings of this program.
  explicit RememberedFolders(const QString& settingsFile = {});
  ~RememberedFolders();
  RememberedFolders(const RememberedFolders&) = delete;
  RememberedFolders& operator=(const RememberedFolders&) = delete;

  QString startFolder(runs::FilePurpose purpose) const;
  void remember(runs::FilePurpose purpose, const QString& chosenFile);
  // The filter of `filters` a save dialog starts on: the one last chosen for `purpose`, else the
  // first whose pattern is for `extension`, else the first; empty when there are none.
  QString startFilter(runs::FilePurpose purpose, const QStringList& filters,
                      const QString& extension) const;
  void rememberFilter(runs::FilePurpose purpose, const QString& filter);
  // The hide dialog's choice of ±1 writing, kept beside the folders.
  bool writesByOneSteps() const;
  void chooseOneSteps(bool on);
  // The hide dialog's layout, and the size each window was last left at.
  runs::Layout hideLayout() const;
  void chooseHideLayout(runs::Layout layout);
  QSize windowSize(const QString& window) const;
  void rememberWindowSize(const QString& window, QSize size);

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace velmoor::ui
