// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: two pictures, five buttons, and the one key material the work dialogs share.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <optional>

#include "keying/KeyMaterial.h"
#include "ui/DataFiles.h"
#include "ui/ScaledTemplate.h"

class QPushButton;

namespace velmoor::ui {

class DialogServices;

class CMainDialog final : public QDialog {
  Q_OBJECT

 public:
  CMainDialog(DialogServices& services, DataFiles dataFiles, QWidget* parent = nullptr);

  // Opens the extract dialog with `picture` chosen as the steganographed image.
  void extractFrom(const std::filesystem::path& picture);

 public slots:
  void OnHideMessage();
  void OnExtractMessage();
  void OnAbout();
  void OnHelpButton();
  void OnExit();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void runExtractDialog(const std::optional<std::filesystem::path>& picture);
  void tellHelpProblem(const QString& text);

  DialogServices& services_;
  DataFiles dataFiles_;
  StartupPictures pictures_;
  keying::KeyMaterial key_;
  std::unique_ptr<ScaledTemplate> template_;
  bool opened_ = false;  // given its opening size
};

}  // namespace velmoor::ui
