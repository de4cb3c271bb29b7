// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ExtractDialog.h"

#include <QLabel>
#include <QPushButton>

#include "runs/Messages.h"
#include "ui/PathBox.h"

namespace velmoor::ui {

namespace {

// The picture panels in the logical space.
constexpr QRect kCarrierPanel(10, 105, 200, 230);
constexpr QRect kKeyPanel(260, 105, 200, 230);

}  // namespace

// The session receives this dialog as its view before the caption and path pointers, declared
// after session_, are initialised, so its constructor must not call the show methods.
CExtractDialog::CExtractDialog(DialogServices& services, keying::KeyMaterial& key, QImage banner,
                               QWidget* parent)
    : WorkDialog(services, std::move(banner), QRect(0, 0, 500, 95), parent), session_(*this, key) {
  // An envelope is opened and its files restored; without its passphrase it is saved as stored.
  session_.handleEnvelopes(runs::EnvelopeHandling::OpenOrKeepSealed);
  setWindowTitle(QStringLiteral("EXTRACT THE MESSAGE FILE FROM IMAGE"));
  // The widget rectangles below use the template's units, not the panels' logical space, so the
  // numbers do not compare directly: the carrier panel runs from y 105 to 335, past the template's
  // 310.
  setTemplateSize("extract", 482, 310);

  auto* loadSteg =
      addButton("loadStegImage", QStringLiteral("Load Steganographed Image"), {24, 249, 125, 17});
  auto* loadKey = addButton("loadKeyImage", QStringLiteral("Load Key Image"), {177, 250, 132, 17});
  auto* extract =
      addButton("extractMessageFile", QStringLiteral("Extract Message File"), {331, 250, 126, 17});
  loadSteg->setDefault(true);
  const auto centred = Qt::AlignCenter;
  carrierCaption_ = addCaption(QStringLiteral("Steganographed Image"), {24, 211, 145, 13}, centred);
  keyCaption_ = addCaption(QStringLiteral("Key Image"), {257, 212, 172, 14}, centred);
  // Each path box sits just above its button: this one ends at y 245 (231 + 14) and the button
  // starts at 249.
  carrierPath_ = addPathBox("carrierPath", {24, 231, 126, 14});
  keyPath_ = addPathBox("keyPath", {178, 231, 132, 14});
  outputPath_ = addPathBox("outputPath", {330, 230, 126, 15});
  addStatusLine({25, 273, 438, 30});
  addRunIndicator({25, 300, 438, 8});
  setStatus(runs::text::kWelcome);

  connect(loadSteg, &QPushButton::clicked, this, &CExtractDialog::OnLoadStegImage);
  connect(loadKey, &QPushButton::clicked, this, &CExtractDialog::OnLoadKeyImage);
  connect(extract, &QPushButton::clicked, this, &CExtractDialog::OnExtractMessageFile);

  // A picture dropped on a panel answers the file dialog of the button beneath it.
  using runs::FilePurpose;
  // The drop goes through the same slot as a click. No handler for several files is given, unlike
  // the hide dialog's third panel.
  addDropTarget(kCarrierPanel, FilePurpose::StegImage, [this] { OnLoadStegImage(); });
  addDropTarget(kKeyPanel, FilePurpose::KeyImage, [this] { OnLoadKeyImage(); });
}

void CExtractDialog::OnLoadStegImage() {
  press([this] { session_.loadStegImage(); });
}
void CExtractDialog::OnLoadKeyImage() {
  press([this] { session_.loadKeyImage(); });
}
void CExtractDialog::OnExtractMessageFile() {
  press([this] { session_.extractMessageFile(); });
}

std::vector<WorkDialog::Panel> CExtractDialog::panels() const {
  // The order is tied to drawCarrier and drawKey, which pass 0 and 1 to drawNow; reordering the
  // list means changing those indexes too.
  return {{kCarrierPanel, session_.carrierImage()}, {kKeyPanel, session_.keyImage()}};
}

void CExtractDialog::showCarrierCaption() { showWidget(carrierCaption_); }

void CExtractDialog::showCarrierPath(const std::filesystem::path& path) {
  // No caption is passed because the carrier's is shown by its own call, showCarrierCaption().
  showPath(nullptr, carrierPath_, path);
}

void CExtractDialog::showKeyPath(const std::filesystem::path& path) {
  showPath(keyCaption_, keyPath_, path);
}

void CExtractDialog::showExtractedPath(const std::filesystem::path& path) {
  // The output box has no caption in this dialog.
  showPath(nullptr, outputPath_, path);
}

}  // namespace velmoor::ui
