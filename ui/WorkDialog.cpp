// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WorkDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

#include "ui/DialogServices.h"
#include "ui/ImageConversion.h"
#include "ui/KeyboardOrder.h"
#include "ui/LogicalCanvas.h"
#include "ui/PathBox.h"
#include "ui/QtText.h"
#include "ui/RunIndicator.h"

namespace velmoor::ui {

// Carries out a dialog's long work while its window goes on painting but takes no input. press is
// the centre: it freezes the pictures, sets running_, filters events, hands the run to
// runOffGuiThread and undoes all this when the run ends or throws. Meanwhile methods such as
// chooseFile, showMessage, setStatus and drawNow reach the widgets through inGuiThread. Dropped
// files queue in droppedAhead_ and are started from the event loop when no press is working.
// setTemplateSize has to come before any control is placed, since placing goes through the
// template it makes.
WorkDialog::WorkDialog(DialogServices& services, QImage banner, QRect bannerPanel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services),
      units_(dialogFont()),
      banner_(std::move(banner)),
      bannerPanel_(bannerPanel) {
  setFont(dialogFont());
  setModal(true);
  setAcceptDrops(true);
}

// The label is null until addStatusLine has run; the text is then empty.
QString WorkDialog::statusText() const { return status_ ? status_->text() : QString(); }

void WorkDialog::setTemplateSize(const char* name, int width, int height) {
  sizeName_ = QString::fromLatin1(name);
  template_ = std::make_unique<ScaledTemplate>(this, units_, width, height);
}

void WorkDialog::placeWidget(QWidget* widget, QRect du) { template_->place(widget, du); }

QPushButton* WorkDialog::addButton(const char* name, const QString& text, QRect du) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::fromLatin1(name));
  placeWidget(button, du);
  return button;
}

QLabel* WorkDialog::addCaption(const QString& text, QRect du, Qt::Alignment alignment) {
  auto* caption = new QLabel(text, this);
  caption->setTextFormat(Qt::PlainText);
  caption->setAlignment(alignment);
  placeWidget(caption, du);
  // Hidden until showPath has a path to show beside it.
  caption->hide();
  return caption;
}

PathBox* WorkDialog::addPathBox(const char* name, QRect du) {
  auto* box = new PathBox(this);
  box->setObjectName(QString::fromLatin1(name));
  placeWidget(box, du);
  box->hide();
  return box;
}

void WorkDialog::addStatusLine(QRect du) {
  status_ = new QLabel(QStringLiteral("Static"), this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextFormat(Qt::PlainText);
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Set before placing, because the template records the widget's font at that moment and scales
  // from it; a font set later would be replaced at the next layout.
  status_->setFont(statusFont());
  placeWidget(status_, du);
}

void WorkDialog::addRunIndicator(QRect du) {
  indicator_ = new RunIndicator(this);
  placeWidget(indicator_, du);
}

void WorkDialog::addDropTarget(
    QRect logical, runs::FilePurpose purpose, std::function<void()> press,
    std::function<void(std::vector<std::filesystem::path>)> pressSeveral) {
  dropTargets_.add({logical, purpose, std::move(press), std::move(pressSeveral)});
}

void WorkDialog::showPath(QLabel* caption, PathBox* box, const std::filesystem::path& path) {
  inGuiThread([&] {
    // The caption may be null, for a box that has none; the box itself must exist.
    if (caption) caption->show();
    box->show();
    box->setPath(QFile::decodeName(path.c_str()));
  });
}

void WorkDialog::showWidget(QWidget* widget) {
  inGuiThread([widget] { widget->show(); });
}

// Acts as if the user had pressed the target's button and picked `file`: the answer waits in
// chosenAhead_, where chooseFile finds it instead of opening a dialog. The result is false when no
// target has this purpose; true says that the press was called, not that it succeeded.
bool WorkDialog::chooseFor(runs::FilePurpose purpose, const std::filesystem::path& file) {
  const DropTarget* target = dropTargets_.forPurpose(purpose);
  if (!target) return false;
  chosenAhead_ = ChosenFile{purpose, file};
  target->press();
  // A press refused before it asked for the file leaves no answer behind for the next one.
  chosenAhead_.reset();
  return true;
}

std::optional<std::filesystem::path> WorkDialog::chooseFile(
    const runs::FileDialogRequest& request) {
  return inGuiThread([&]() -> std::optional<std::filesystem::path> {
    // The purpose must match, so a run that first asks for another kind of file still gets a
    // dialog for that one. The answer is used up here, and a second request for the same purpose
    // opens the dialog.
    if (chosenAhead_ && chosenAhead_->purpose == request.purpose) {
      std::filesystem::path chosen = std::move(chosenAhead_->file);
      chosenAhead_.reset();
      return chosen;
    }
    if (indicator_) indicator_->userIsAsked();
    auto chosen = services_.chooseFile(request, this);
    // The busy cursor comes back only during a press; outside one, no runEnds would follow to take
    // it away.
    if (indicator_ && running_) indicator_->userAnswered();
    return chosen;
  });
}

void WorkDialog::userIsAsked() {
  if (indicator_) indicator_->userIsAsked();
}

void WorkDialog::userAnswered() {
  if (indicator_ && running_) indicator_->userAnswered();
}

std::optional<envelope::Passphrase> WorkDialog::askPassphrase(runs::PassphrasePurpose purpose) {
  return askUser([&] { return services_.askPassphrase(purpose, this); });
}

std::optional<envelope::Passphrase> WorkDialog::askPassphraseAgain(std::string_view why) {
  return askUser([&] {
    return services_.askPassphraseAgain(runs::PassphrasePurpose::Open, fromView(why), this);
  });
}

std::optional<envelope::Passphrase> WorkDialog::askPassphraseToFind(std::string_view why) {
  return askUser([&] {
    return services_.askPassphraseAgain(runs::PassphrasePurpose::Find, fromView(why), this);
  });
}

void WorkDialog::showMessage(const runs::Message& message) {
  // A message that merely closes a failure is dropped when this press has already shown the
  // failure itself, or when the user cancelled. press clears failureShown_, so an earlier press
  // has no say in this.
  if (message.closesFailure && (failureShown_ || message.afterCancel)) return;
  if (message.failure) failureShown_ = true;
  inGuiThread([&] {
    if (indicator_) indicator_->userIsAsked();
    const bool openAsked = services_.showMessage(message, this);
    if (indicator_ && running_) indicator_->userAnswered();
    // The folder is opened only when the user asked for it in the message box and the message
    // names one.
    if (openAsked && !message.folder.empty()) openFolder(message.folder);
  });
}

void WorkDialog::openFolder(const std::filesystem::path& folder) {
  const QString shown = QFile::decodeName(folder.c_str());
  // Made absolute first, since a file URL built from a relative path would not say where the
  // folder is. The callback holds its own copy of `shown`, as the local one is gone if the reason
  // arrives after this method has returned.
  services_.openDocument(QUrl::fromLocalFile(QFileInfo(shown).absoluteFilePath()), this,
                         [this, shown](const QString& reason) {
                           services_.showMessage({.text = "The folder could not be opened:",
                                                  .reason = (shown + u'\n' + reason).toStdString()},
                                                 this);
                         });
}

void WorkDialog::setStatus(std::string_view text) {
  inGuiThread([&] {
    status_->setText(fromView(text));
    // Shown at once, before the run goes on to what the prompt announces.
    status_->repaint();
  });
}

bool WorkDialog::drawNow(std::size_t panel, const image::Image& picture) {
  return inGuiThread([&] {
    pictures_.drawNow(panel, toQImage(picture));
    // repaint draws before it returns, where update would only schedule it, so the picture is on
    // screen before the run goes on.
    repaint();
    return true;
  });
}

void WorkDialog::progress(runs::LongStep step, double fraction) {
  // Not waited for: the run goes on while the bar catches up, in the order of the reports.
  if (indicator_)
    QMetaObject::invokeMethod(
        indicator_, [indicator = indicator_, step, fraction] { indicator->report(step, fraction); },
        Qt::QueuedConnection);
}

void WorkDialog::press(const std::function<void()>& run) {
  if (running_) return;
  // Frozen before running_ is set, because paintEvent stops passing the live panels as soon as it
  // sees that flag.
  pictures_.pressBegins(panels());
  running_ = true;
  failureShown_ = false;
  if (indicator_) indicator_->runStarts();
  // Installed on the application, so it sees events for the child controls too; a filter on the
  // dialog alone would see only the dialog's own.
  qApp->installEventFilter(this);
  // Shared by the normal and the throwing path, so that an exception cannot leave the window
  // locked. running_ is cleared before update, which lets the next painting use the live panels
  // again.
  const auto ended = [this] {
    qApp->removeEventFilter(this);
    running_ = false;
    if (indicator_) indicator_->runEnds();
    pictures_.pressEnds();
    update();
    // Posted rather than called, so this press returns to its caller before the next one begins.
    if (!droppedAhead_.empty()) QTimer::singleShot(0, this, &WorkDialog::startDropped);
  };
  try {
    runOffGuiThread(run);
  } catch (...) {
    ended();
    throw;
  }
  ended();
}

// Like chooseFor, but with the run given directly instead of found through a drop target. The
// check comes before chosenAhead_ is set, so a call during a press cannot replace an answer that
// press is still to collect.
void WorkDialog::pressAnswering(runs::FilePurpose purpose, const std::filesystem::path& file,
                                const std::function<void()>& run) {
  if (running_) return;
  chosenAhead_ = ChosenFile{purpose, file};
  press(run);
  // A press refused before it asked for the file leaves no answer behind for the next one.
  chosenAhead_.reset();
}

// Starts at most one queued drop per call. A call that comes during a press does nothing, and the
// end of that press posts another while the queue still holds something, so drops are taken in the
// order they came.
void WorkDialog::startDropped() {
  // A file dropped before a press began waits for it to end.
  if (running_ || droppedAhead_.empty()) return;
  // Copied, because pop_front destroys the element and the press below still needs it.
  const ChosenFile dropped = droppedAhead_.front();
  droppedAhead_.pop_front();
  // An empty `several` marks a drop of one file; otherwise the target must have a handler for
  // several, or the drop is passed over.
  if (dropped.several.empty()) {
    chooseFor(dropped.purpose, dropped.file);
  } else if (const DropTarget* target = dropTargets_.forPurpose(dropped.purpose);
             target && target->pressSeveral) {
    target->pressSeveral(dropped.several);
  }
}

// Returning true swallows the event. Painting and resizing are not listed, so the window still
// redraws itself during a press; closing is held back in closeEvent and reject.
bool WorkDialog::eventFilter(QObject* watched, QEvent* event) {
  // While a press works, this window takes no input; the run's own file dialogs and message
  // boxes are windows of their own and take it as usual.
  if (!running_ || !watched->isWidgetType()) return false;
  if (static_cast<QWidget*>(watched)->window() != this) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

void WorkDialog::showEvent(QShowEvent* event) {
  // Waits for the first show, when the controls are in place to be put in order, and is done once.
  if (!keyboardReady_) {
    tabInScreenOrder(this);
    giveAltShortcuts(this);
    keyboardReady_ = true;
  }
  // The first time: the size the user left it at, or the template's, on this screen.
  if (template_ && !opened_) {
    // Later shows skip this and keep the size the window has.
    opened_ = true;
    template_->open(services_.windowSize(sizeName_));
  }
  QDialog::showEvent(event);
}

void WorkDialog::hideEvent(QHideEvent* event) {
  // A spontaneous hide comes from the window system, for instance when the window is minimised,
  // and does not mean that the user has left the dialog. Without a template there is no name to
  // keep the size under.
  if (!sizeName_.isEmpty() && !event->spontaneous())
    services_.rememberWindowSize(sizeName_, size());
  QDialog::hideEvent(event);
}

void WorkDialog::resizeEvent(QResizeEvent* event) {
  if (template_) template_->layOut();
  QDialog::resizeEvent(event);
}

void WorkDialog::closeEvent(QCloseEvent* event) {
  if (running_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

// Escape reaches QDialog::reject without a close event, so the check in closeEvent is not enough
// by itself.
void WorkDialog::reject() {
  if (!running_) QDialog::reject();
}

void WorkDialog::paintEvent(QPaintEvent*) {
  LogicalCanvas canvas(this);
  canvas.drawStretched(bannerPanel_, banner_);
  // During a press the session's pictures belong to the run: the panels draw what was frozen.
  pictures_.paint(canvas, running_ ? std::vector<Panel>{} : panels());
  // Drawn last, so that the outline lies over the banner and the pictures.
  if (const DropTarget* highlighted = dropTargets_.highlighted())
    canvas.outline(highlighted->logical, palette().color(QPalette::Highlight));
}

void WorkDialog::highlight(const DropTarget* target) {
  if (dropTargets_.highlight(target)) update();
}

void WorkDialog::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts a file anywhere over the window, even off every target: Qt sends no move events after
  // a refused enter, and dragMoveEvent then decides for each position.
  if (DropTargets::draggedFile(event->mimeData()) || DropTargets::draggedFiles(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void WorkDialog::dragMoveEvent(QDragMoveEvent* event) {
  // Targets are kept in logical coordinates, so the window's present size goes along with the
  // pointer's position.
  const DropTarget* target = dropTargets_.at(event->position().toPoint(), size());
  highlight(target);
  if (target && target->takes(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void WorkDialog::dragLeaveEvent(QDragLeaveEvent*) { highlight(nullptr); }

void WorkDialog::dropEvent(QDropEvent* event) {
  // A drop brings no leave event, so the outline is taken away here, also when the drop is then
  // refused.
  highlight(nullptr);
  const DropTarget* target = dropTargets_.at(event->position().toPoint(), size());
  if (!target || !target->takes(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The run opens dialogs of its own: it starts after the drop has been answered, so that the
  // program the file came from is not kept waiting.
  if (const auto file = DropTargets::draggedFile(event->mimeData()))
    droppedAhead_.push_back({target->purpose, *file});
  else
    droppedAhead_.push_back({target->purpose, {}, *DropTargets::draggedFiles(event->mimeData())});
  QTimer::singleShot(0, this, &WorkDialog::startDropped);
}

}  // namespace velmoor::ui
