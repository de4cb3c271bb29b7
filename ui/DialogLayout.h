// SPDX-License-Identifier: GPL-3.0-or-later
// Placing controls the way dialog templates do: in dialog units of the dialog's font, and fonts
// chosen by face with fallbacks that exist on Linux.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>

class QWidget;

namespace velmoor::ui {

// Dialog units of one font: x pixels = du * baseX / 4, y pixels = du * baseY / 8.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int x(int du) const;
  int y(int du) const;
  QRect rect(int x, int y, int width, int height) const;
  QSize size(int width, int height) const;

 private:
  double baseX_;
  double baseY_;
};

// The font of the work dialogs and the main window (8-point sans serif).
QFont dialogFont();
// The font of the About box (11-point serif).
QFont aboutFont();
// The status lines' 19.5-point serif.
QFont statusFont();

// Places `widget` at a rectangle given in dialog units.
void place(QWidget* widget, const DialogUnits& units, int x, int y, int width, int height);

}  // namespace velmoor::ui
