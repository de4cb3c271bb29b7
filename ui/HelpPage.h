// SPDX-License-Identifier: GPL-3.0-or-later
// The help page as a file the desktop's browser can open, and the words for the user when it
// cannot be shown. Help is the one thing the main window does itself, so its texts live here.
#pragma once

#include <QString>

#include "ui/DataFiles.h"

namespace velmoor::ui {

struct HelpPage {
  QString path;     // the page to open
  QString failure;  // when not empty, the page cannot be shown and this says why
};

// Finds the page. A browser cannot read the copies built into the program, so a page found only
// there is first copied into `cacheFolder`.
HelpPage locateHelpPage(const DataFiles& files, const QString& cacheFolder);

// What to tell the user when the page at `path` was handed on but no viewer showed it.
QString helpNotShown(const QString& path, const QString& reason);

}  // namespace velmoor::ui
