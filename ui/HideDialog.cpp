// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HideDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "runs/Messages.h"
#include "runs/Visibility.h"
#include "ui/DialogServices.h"
#include "ui/PathBox.h"
#include "ui/QtText.h"
#include "ui/VisibilityPanel.h"

namespace velmoor::ui {

namespace {

// The picture panels in the logical space.
constexpr QRect kOriginalPanel(10, 110, 150, 227);
constexpr QRect kKeyPanel(170, 110, 150, 227);
constexpr QRect kSavedPanel(330, 110, 150, 227);

QAction* checkable(QObject* parent, const char* name, const QString& text, bool on) {
  auto* action = new QAction(text, parent);
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(true);
  action->setChecked(on);
  return action;
}

}  // namespace

CHideDialog::CHideDialog(DialogServices& services, keying::KeyMaterial& key, QImage banner,
                         QWidget* parent)
    : WorkDialog(services, std::move(banner), QRect(0, 0, 500, 98), parent), session_(*this, key) {
  setWindowTitle(QStringLiteral("HIDE YOUR MESSAGE FILE IN THE IMAGE"));
  setTemplateSize("hide", 497, 289);
  // An original from a JPEG is hidden in only when the user says so, having been told why not.
  session_.refuseJpegSources(true);
  // The jpeg layout, remembered from a JPEG photograph, must not turn the next PNG away.
  session_.jpegLayoutForJpegsOnly(true);
  session_.useLayout(services.hideLayout());

  // Created in tab order; all positions in dialog units.
  auto* loadOriginal =
      addButton("loadOriginalImage", QStringLiteral("Load Original Image"), {25, 234, 123, 17});
  auto* loadKey = addButton("loadKeyImage", QStringLiteral("Load Key Image"), {179, 233, 127, 17});
  auto* loadMessage =
      addButton("loadMessageFile", QStringLiteral("Load  Message File"), {338, 233, 121, 17});
  auto* more = addButton("hideChoices", QStringLiteral("More"), {462, 233, 30, 17});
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
  addChoices(more);

  // A file dropped on a panel answers the file dialog of the button beneath it; on the third
  // panel it is the message file, and the hide run starts. Several files or a folder dropped
  // there are hidden together.
  using runs::FilePurpose;
  addDropTarget(kOriginalPanel, FilePurpose::OriginalImage, [this] { OnLoadOriginalImage(); });
  addDropTarget(kKeyPanel, FilePurpose::KeyImage, [this] { OnLoadKeyImage(); });
  addDropTarget(
      kSavedPanel, FilePurpose::MessageFile, [this] { OnLoadMessageFile(); },
      [this](std::vector<std::filesystem::path> files) { hideFiles(files); });
}

void CHideDialog::addChoices(QPushButton* button) {
  auto* files = new QAction(QStringLiteral("Hide Several &Files..."), this);
  files->setObjectName(QStringLiteral("hideFiles"));
  connect(files, &QAction::triggered, this, &CHideDialog::OnHideFiles);
  auto* folder = new QAction(QStringLiteral("Hide A F&older..."), this);
  folder->setObjectName(QStringLiteral("hideFolder"));
  connect(folder, &QAction::triggered, this, &CHideDialog::OnHideFolder);
  // Not kept: a passphrase is chosen for what is hidden now.
  passphrase_ =
      checkable(this, "sealWithPassphrase", QStringLiteral("Seal With A &Passphrase"), false);
  // The adaptive layout keys an envelope into the values where texture hides a change; the
  // classic record is the one every implementation reads. Kept once chosen.
  adaptive_ =
      checkable(this, "adaptiveLayout", QStringLiteral("&Adaptive Layout (Harder To Detect)"),
                services().hideLayout() == runs::Layout::Adaptive);
  // A JPEG photograph hidden in its own coefficients and saved as a JPEG: the tooltip says what
  // the user gives up for it.
  jpeg_ = checkable(this, "jpegLayout", QStringLiteral("&JPEG Layout (JPEG Photographs)"),
                    services().hideLayout() == runs::Layout::Jpeg);
  jpeg_->setToolTip(QStringLiteral("Hides in a JPEG original's own coefficients and saves a "
                                   "JPEG; ") +
                    fromView(runs::text::kJpegLayoutFragile) + u'.');
  // At most one of the two; neither is the classic record.
  auto* layouts = new QActionGroup(this);
  layouts->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* layout : {adaptive_, jpeg_}) {
    layouts->addAction(layout);
    connect(layout, &QAction::triggered, this, &CHideDialog::chooseLayout);
  }
  // ±1 writing stores the same bits as replacing them and is harder for the statistical tests
  // to see; the adaptive layout always moves values by one.
  oneSteps_ = checkable(this, "oneSteps", QStringLiteral("Write by &±1 Steps (Harder To Detect)"),
                        services().writesByOneSteps());
  oneSteps_->setEnabled(!adaptive_->isChecked() && !jpeg_->isChecked());
  connect(oneSteps_, &QAction::toggled, this, [this](bool on) { services().chooseOneSteps(on); });
  howVisible_ = new QAction(QStringLiteral("How &Visible Is It?"), this);
  howVisible_->setObjectName(QStringLiteral("howVisible"));
  howVisible_->setEnabled(false);
  connect(howVisible_, &QAction::triggered, this, &CHideDialog::OnHowVisible);

  // One list in the menu beside the buttons and in the window's context menu.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("hideChoicesMenu"));
  for (QAction* action : {files, folder}) menu->addAction(action);
  menu->addSeparator();
  menu->setToolTipsVisible(true);
  for (QAction* action : {passphrase_, adaptive_, jpeg_, oneSteps_}) menu->addAction(action);
  menu->addSeparator();
  menu->addAction(howVisible_);
  connect(button, &QPushButton::clicked, this,
          [menu, button] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
  addActions(menu->actions());
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CHideDialog::OnLoadOriginalImage() {
  press([this] { session_.loadOriginalImage(); });
}
void CHideDialog::OnLoadKeyImage() {
  press([this] { session_.loadKeyImage(); });
}
void CHideDialog::OnLoadMessageFile() {
  press([this] { runHide(std::nullopt); });
}

void CHideDialog::OnHideFiles() {
  if (running()) return;
  if (!session_.carrierReady() || !session_.keyReady()) return hideFiles({});
  if (auto files = services().chooseFilesToHide(false, this); !files.empty()) hideFiles(files);
}

void CHideDialog::OnHideFolder() {
  if (running()) return;
  if (!session_.carrierReady() || !session_.keyReady()) return hideFiles({});
  if (auto folder = services().chooseFilesToHide(true, this); !folder.empty()) hideFiles(folder);
}

void CHideDialog::hideFiles(const std::vector<std::filesystem::path>& files) {
  if (files.empty()) return press([this] { runHide(std::nullopt); });
  const runs::EnvelopeLock lock =
      passphrase_->isChecked() ? runs::EnvelopeLock::Passphrase : runs::EnvelopeLock::KeyPicture;
  // The run asks for the message file only to show its name: the first of them.
  pressAnswering(runs::FilePurpose::MessageFile, files.front(),
                 [this, request = runs::EnvelopeRequest{files, lock}] { runHide(request); });
}

void CHideDialog::runHide(std::optional<runs::EnvelopeRequest> envelope) {
  // Runs in the press: the choices were read when it began.
  const bool oneSteps = inGuiThread([this] { return oneSteps_->isChecked(); });
  const bool passphrase = inGuiThread([this] { return passphrase_->isChecked(); });
  session_.useWriting(oneSteps ? runs::Writing::Matching : runs::Writing::Replacement);
  session_.sealWithPassphrase(passphrase);
  if (envelope)
    session_.packAsEnvelope(std::move(*envelope));
  else
    session_.hideMessageFileAlone();
  const runs::Outcome outcome = session_.loadMessageFile();
  session_.hideMessageFileAlone();
  if (outcome == runs::Outcome::Done) readVisibility();
}

void CHideDialog::readVisibility() {
  const image::Image* written = session_.carrierImage();
  const image::JpegCoefficients* writtenJpeg = session_.jpegCarrier();
  if ((!written && !writtenJpeg) || !session_.lastHidden() ||
      session_.lastHidden()->savedAs.empty()) {
    // No reading of the picture now written: the last one is not about it.
    return inGuiThread([&] {
      lastReading_.reset();
      howVisible_->setEnabled(false);
      if (visibility_) visibility_->close();
    });
  }
  runs::VisibilityReading reading =
      writtenJpeg ? runs::readVisibility(*writtenJpeg)
                  : runs::readVisibility(*written, session_.originalFromJpeg());
  inGuiThread([&] {
    lastReading_ = std::move(reading);
    howVisible_->setEnabled(true);
    OnHowVisible();
  });
}

void CHideDialog::OnHowVisible() {
  if (!lastReading_ || !session_.lastHidden()) return;
  if (!visibility_) visibility_ = new VisibilityPanel(this);
  visibility_->showReading(*lastReading_,
                           QFile::decodeName(session_.lastHidden()->savedAs.c_str()));
}

void CHideDialog::chooseLayout() {
  const runs::Layout layout = adaptive_->isChecked() ? runs::Layout::Adaptive
                              : jpeg_->isChecked()   ? runs::Layout::Jpeg
                                                     : runs::Layout::Classic;
  services().chooseHideLayout(layout);
  oneSteps_->setEnabled(layout == runs::Layout::Classic);
  press([this, layout] { session_.changeLayout(layout); });
}

void CHideDialog::layoutChosen(runs::Layout layout) {
  inGuiThread([this, layout] {
    services().chooseHideLayout(layout);
    adaptive_->setChecked(layout == runs::Layout::Adaptive);
    jpeg_->setChecked(layout == runs::Layout::Jpeg);
    oneSteps_->setEnabled(layout == runs::Layout::Classic);
  });
}

std::optional<runs::JpegSourceAnswer> CHideDialog::hideDespiteJpegSource(
    const runs::Message& warning, bool coefficientsOffered) {
  return askUser([&] {
    if (coefficientsOffered) return std::optional(services().askJpegFile(warning, this));
    return std::optional(services().askGoOn(warning, runs::text::kHideDespiteJpeg, this)
                             ? runs::JpegSourceAnswer::HideInPixels
                             : runs::JpegSourceAnswer::No);
  });
}

std::vector<WorkDialog::Panel> CHideDialog::panels() const {
  return {{kOriginalPanel, session_.originalPreview()},
          {kKeyPanel, session_.keyImage()},
          {kSavedPanel, session_.savedShown() ? session_.savedPreview() : nullptr}};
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
