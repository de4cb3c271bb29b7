// SPDX-License-Identifier: GPL-3.0-or-later
// The hide dialog: three buttons that drive a runs::HideSession, three picture panels, captions,
// path boxes and a status line; beside them the choices of what and how to hide (several files
// or a folder, a passphrase, the layout, ±1 writing) and, after a hide, how visible it is.
#pragma once

#include <vector>

#include "keying/KeyMaterial.h"
#include "runs/HideSession.h"
#include "runs/Visibility.h"
#include "ui/WorkDialog.h"

class QAction;

namespace velmoor::ui {

class VisibilityPanel;

class CHideDialog final : public WorkDialog, private runs::HideView {
  Q_OBJECT

 public:
  CHideDialog(DialogServices& services, keying::KeyMaterial& key, QImage banner,
              QWidget* parent = nullptr);

  const runs::HideSession& session() const { return session_; }
  // The panel that says how visible the last hide is; null before the first hide.
  const VisibilityPanel* visibilityPanel() const { return visibility_; }

 private slots:
  void OnLoadOriginalImage();
  void OnLoadKeyImage();
  void OnLoadMessageFile();
  // Several files, or a folder, hidden together in an envelope.
  void OnHideFiles();
  void OnHideFolder();
  void OnHowVisible();

 private:
  std::vector<Panel> panels() const override;
  // The menu beside Load Message File, also the window's context menu.
  void addChoices(QPushButton* button);
  // Hides `files` in one envelope; none: the run refuses as for want of pictures.
  void hideFiles(const std::vector<std::filesystem::path>& files);
  // The hide run with the choices made: the message file it asks for, or the envelope asked for.
  void runHide(std::optional<runs::EnvelopeRequest> envelope);
  // The layout the menu's two choices say: classic when neither is checked.
  void chooseLayout();
  void readVisibility();

  // runs::HideView, beyond what WorkDialog answers
  bool drawOriginal(const image::Image& p) override { return drawNow(0, p); }
  bool drawKey(const image::Image& p) override { return drawNow(1, p); }
  bool drawSaved(const image::Image& p) override { return drawNow(2, p); }
  void showOriginalPath(const std::filesystem::path& path) override;
  void showKeyPath(const std::filesystem::path& path) override;
  void showSavedMessagePath(const std::filesystem::path& path) override;
  std::optional<runs::JpegSourceAnswer> hideDespiteJpegSource(const runs::Message& warning,
                                                              bool coefficientsOffered) override;
  void layoutChosen(runs::Layout layout) override;
  void clearSaved() override;

  runs::HideSession session_;
  QLabel* originalCaption_ = nullptr;
  QLabel* keyCaption_ = nullptr;
  QLabel* savedCaption_ = nullptr;
  QLabel* messageCaption_ = nullptr;
  PathBox* originalPath_ = nullptr;
  PathBox* keyPath_ = nullptr;
  PathBox* messagePath_ = nullptr;
  QAction* oneSteps_ = nullptr;
  QAction* passphrase_ = nullptr;
  QAction* adaptive_ = nullptr;
  QAction* jpeg_ = nullptr;
  QAction* howVisible_ = nullptr;
  VisibilityPanel* visibility_ = nullptr;
  std::optional<runs::VisibilityReading> lastReading_;
};

}  // namespace velmoor::ui
