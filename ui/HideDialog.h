// SPDX-License-Identifier: GPL-3.0-or-later
// The hide dialog: three buttons that drive a runs::HideSession, three picture panels, captions,
// path boxes and a status line.
#pragma once

#include "keying/KeyMaterial.h"
#include "runs/HideSession.h"
#include "ui/WorkDialog.h"

namespace velmoor::ui {

class CHideDialog final : public WorkDialog, private runs::HideView {
  Q_OBJECT

 public:
  CHideDialog(DialogServices& services, keying::KeyMaterial& key, QImage banner,
              QWidget* parent = nullptr);

  const runs::HideSession& session() const { return session_; }

 private slots:
  void OnLoadOriginalImage();
  void OnLoadKeyImage();
  void OnLoadMessageFile();

 private:
  std::vector<Panel> panels() const override;

  // runs::HideView, beyond what WorkDialog answers
  bool drawOriginal(const image::Image& p) override { return drawNow(0, p); }
  bool drawKey(const image::Image& p) override { return drawNow(1, p); }
  bool drawSaved(const image::Image& p) override { return drawNow(2, p); }
  void showOriginalPath(const std::filesystem::path& path) override;
  void showKeyPath(const std::filesystem::path& path) override;
  void showSavedMessagePath(const std::filesystem::path& path) override;
  void clearSaved() override;

  runs::HideSession session_;
  QLabel* originalCaption_ = nullptr;
  QLabel* keyCaption_ = nullptr;
  QLabel* savedCaption_ = nullptr;
  QLabel* messageCaption_ = nullptr;
  PathBox* originalPath_ = nullptr;
  PathBox* keyPath_ = nullptr;
  PathBox* messagePath_ = nullptr;
};

}  // namespace velmoor::ui
