// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HideDialog.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "runs/Messages.h"
#include "ui/DialogServices.h"
#include "ui/PathBox.h"

namespace velmoor::ui {

namespace {

// The picture panels in the logical space.
constexpr QRect kOriginalPanel(10, 110, 150, 227);
constexpr QRect kKeyPanel(170, 110, 150, 227);
constexpr QRect kSavedPanel(330, 110, 150, 227);

}  // namespace

CHideDialog::CHideDialog(DialogServices& services, keying::KeyMaterial& key, QImage banner,
                         QWidget* parent)
    : WorkDialog(services, std::move(banner), QRect(0, 0, 500, 98), parent), session_(*this, key) {
  setWindowTitle(QStringLiteral("HIDE YOUR MESSAGE FILE IN THE IMAGE"));
  setTemplateSize(497, 289);

  // Created in tab order; all positions in dialog units.
  auto* loadOriginal =
      addButton("loadOriginalImage", QStringLiteral("Load Original Image"), {25, 234, 123, 17});
  auto* loadKey = addButton("loadKeyImage", QStringLiteral("Load Key Image"), {179, 233, 127, 17});
  auto* loadMessage =
      addButton("loadMessageFile", QStringLiteral("Load  Message File"), {338, 233, 121, 17});
  loadOriginal->setDefault(true);
  const auto centred = Qt::AlignHCenter | Qt::AlignTop;
  originalCaption_ = addCaption(QStringLiteral("Original Image"), {44, 202, 81, 8}, centred);
  keyCaption_ = addCaption(QStringLiteral("Key Image"), {193, 202, 95, 8}, centred);
  savedCaption_ = addCaption(QStringLiteral("Saved Image "), {362, 196, 87, 8}, centred);
  messageCaption_ = addCaption(QStringLiteral("Hides Message File"), {358, 204, 93, 8}, centred);
  originalPath_ = addPathBox("originalPath", {25, 215, 124, 14});
  messagePath_ = addPathBox("messagePath", {338, 214, 122, 15});
  keyPath_ = addPathBox("keyPath", {179, 214, 126, 14});
  addStatusLine({26, 257, 451, 25});
  addRunIndicator({26, 279, 451, 8});
  setStatus(runs::text::kWelcome);

  connect(loadOriginal, &QPushButton::clicked, this, &CHideDialog::OnLoadOriginalImage);
  connect(loadKey, &QPushButton::clicked, this, &CHideDialog::OnLoadKeyImage);
  connect(loadMessage, &QPushButton::clicked, this, &CHideDialog::OnLoadMessageFile);

  // A file dropped on a panel answers the file dialog of the button beneath it; on the third
  // panel it is the message file, and the hide run starts.
  using runs::FilePurpose;
  addDropTarget(kOriginalPanel, FilePurpose::OriginalImage, [this] { OnLoadOriginalImage(); });
  addDropTarget(kKeyPanel, FilePurpose::KeyImage, [this] { OnLoadKeyImage(); });
  addDropTarget(kSavedPanel, FilePurpose::MessageFile, [this] { OnLoadMessageFile(); });

  // Beyond the buttons, in the window's context menu: ±1 writing, which stores the same bits and
  // is harder for the statistical tests to see. Off until chosen, and then remembered.
  auto* oneSteps = new QAction(QStringLiteral("Write by &±1 Steps (Harder To Detect)"), this);
  oneSteps->setObjectName(QStringLiteral("oneSteps"));
  oneSteps->setCheckable(true);
  oneSteps->setChecked(services.writesByOneSteps());
  connect(oneSteps, &QAction::toggled, this, [&services](bool on) { services.chooseOneSteps(on); });
  addAction(oneSteps);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CHideDialog::OnLoadOriginalImage() {
  press([this] { session_.loadOriginalImage(); });
}
void CHideDialog::OnLoadKeyImage() {
  press([this] { session_.loadKeyImage(); });
}
void CHideDialog::OnLoadMessageFile() {
  press([this, oneSteps = services().writesByOneSteps()] {
    session_.useWriting(oneSteps ? runs::Writing::Matching : runs::Writing::Replacement);
    session_.loadMessageFile();
  });
}

std::vector<WorkDialog::Panel> CHideDialog::panels() const {
  return {{kOriginalPanel, session_.originalPreview()},
          {kKeyPanel, session_.keyImage()},
          {kSavedPanel, session_.savedShown() ? session_.carrierImage() : nullptr}};
}

void CHideDialog::showOriginalPath(const std::filesystem::path& path) {
  showPath(originalCaption_, originalPath_, path);
}

void CHideDialog::showKeyPath(const std::filesystem::path& path) {
  showPath(keyCaption_, keyPath_, path);
}

void CHideDialog::showSavedMessagePath(const std::filesystem::path& path) {
  showWidget(savedCaption_);
  showPath(messageCaption_, messagePath_, path);
}

void CHideDialog::clearSaved() {
  inGuiThread([this] {
    for (QWidget* shown :
         {static_cast<QWidget*>(savedCaption_), static_cast<QWidget*>(messageCaption_),
          static_cast<QWidget*>(messagePath_)})
      shown->hide();
  });
}

}  // namespace velmoor::ui
