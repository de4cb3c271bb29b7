// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: name, version and a few lines on what the program does.
#pragma once

#include <QDialog>

namespace velmoor::ui {

class CAboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDialog(QWidget* parent = nullptr);
};

}  // namespace velmoor::ui
