// SPDX-License-Identifier: GPL-3.0-or-later
// The extract dialog: three buttons that drive a runs::ExtractSession, two picture panels,
// captions, path boxes and a status line.
#pragma once

#include "keying/KeyMaterial.h"
#include "runs/ExtractSession.h"
#include "ui/WorkDialog.h"

namespace velmoor::ui {

class CExtractDialog final : public WorkDialog, private runs::ExtractView {
  Q_OBJECT

 public:
  CExtractDialog(DialogServices& services, keying::KeyMaterial& key, QImage banner,
                 QWidget* parent = nullptr);

  const runs::ExtractSession& session() const { return session_; }

 private slots:
  void OnLoadStegImage();
  void OnLoadKeyImage();
  void OnExtractMessageFile();

 private:
  std::vector<Panel> panels() const override;

  // runs::ExtractView, beyond what WorkDialog answers
  bool drawCarrier(const image::Image& p) override { return drawNow(0, p); }
  bool drawKey(const image::Image& p) override { return drawNow(1, p); }
  void showCarrierCaption() override;
  void showCarrierPath(const std::filesystem::path& path) override;
  void showKeyPath(const std::filesystem::path& path) override;
  void showExtractedPath(const std::filesystem::path& path) override;

  runs::ExtractSession session_;
  QLabel* carrierCaption_ = nullptr;
  QLabel* keyCaption_ = nullptr;
  PathBox* carrierPath_ = nullptr;
  PathBox* keyPath_ = nullptr;
  PathBox* outputPath_ = nullptr;
};

}  // namespace velmoor::ui
