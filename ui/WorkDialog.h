// SPDX-License-Identifier: GPL-3.0-or-later
// What the hide and the extract dialog share: the window built from a template in dialog units,
// the status line, the answers to a run's file choices, passphrases, messages and progress, the
// picture panels, files dropped on the panels, and button presses whose work runs off the GUI
// thread.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "image/Image.h"
#include "runs/Interaction.h"
#include "ui/DialogLayout.h"
#include "ui/DropTargets.h"
#include "ui/OffGuiThread.h"
#include "ui/PanelPictures.h"
#include "ui/ScaledTemplate.h"

class QLabel;
class QPushButton;

namespace velmoor::ui {

class DialogServices;
class PathBox;
class RunIndicator;

// Answers a run's questions, notices and progress for both dialogs; each dialog adds what only
// its own view shows.
class WorkDialog : public QDialog,
                   public virtual runs::Questions,
                   public virtual runs::Notices,
                   public virtual runs::ProgressListener {
  Q_OBJECT

 public:
  WorkDialog(DialogServices& services, QImage banner, QRect bannerPanel, QWidget* parent);

  QString statusText() const;
  // Whether a button press is working; the dialog takes no input meanwhile.
  bool running() const { return running_; }

  // Does what pressing the button behind `purpose` does, with `file` as the answer of the file
  // dialog that the press opens for that purpose. False if no panel takes such a file.
  bool chooseFor(runs::FilePurpose purpose, const std::filesystem::path& file);

 protected:
  using Panel = PicturePanel;

  // The picture panels in drawing order, as the session says they are now.
  virtual std::vector<Panel> panels() const = 0;

  DialogServices& services() { return services_; }
  // The template's size in dialog units, the size the window opens at on a normal screen;
  // `name` keeps the size the user leaves the window at.
  void setTemplateSize(const char* name, int width, int height);
  QPushButton* addButton(const char* name, const QString& text, QRect du);
  QLabel* addCaption(const QString& text, QRect du, Qt::Alignment alignment);
  PathBox* addPathBox(const char* name, QRect du);
  void addStatusLine(QRect du);
  // Where the progress of a long step shows while a button's work runs.
  void addRunIndicator(QRect du);
  // A file dropped on the panel at `logical` is chosen for `purpose` and `press` is run;
  // several files or a folder are taken only where `pressSeveral` is given.
  void addDropTarget(QRect logical, runs::FilePurpose purpose, std::function<void()> press,
                     std::function<void(std::vector<std::filesystem::path>)> pressSeveral = {});
  // Places a widget made outside the helpers above.
  void placeWidget(QWidget* widget, QRect du);
  // Shows a caption (if any) and a path box with `path`; callable from a run.
  void showPath(QLabel* caption, PathBox* box, const std::filesystem::path& path);
  void showWidget(QWidget* widget);

  // The parts of a run's conversation both dialogs answer. A run calls them from its own
  // thread; they do their work on the GUI thread.
  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request) override;
  std::optional<envelope::Passphrase> askPassphrase(runs::PassphrasePurpose purpose) override;
  bool asksPassphraseAgain() const override { return true; }
  std::optional<envelope::Passphrase> askPassphraseAgain(std::string_view why) override;
  std::optional<envelope::Passphrase> askPassphraseToFind(std::string_view why) override;
  runs::FrontEnd frontEnd() const override { return runs::FrontEnd::Desktop; }
  // One box for each failure: a run's closing box is left out after the box of its cause, and
  // after a cancel, which failed nothing.
  void showMessage(const runs::Message& message) override;
  void setStatus(std::string_view text) override;
  void progress(runs::LongStep step, double fraction) override;
  // The run draws a panel at once; it shows until the button press ends.
  bool drawNow(std::size_t panel, const image::Image& picture);
  // Runs `call` on the GUI thread for a run's view, and waits for it.
  template <class Call>
  auto inGuiThread(Call&& call) {
    return onThreadOf(this, std::forward<Call>(call));
  }
  // Runs one button press off the GUI thread; the dialog keeps drawing and takes no input until
  // it ends. Afterwards the panels show only what the session holds.
  void press(const std::function<void()>& run);
  // A press whose file dialog for `purpose` is answered with `file` already.
  void pressAnswering(runs::FilePurpose purpose, const std::filesystem::path& file,
                      const std::function<void()>& run);
  // Asks the user on the GUI thread, the run waiting; the bar says so meanwhile.
  template <class Ask>
  auto askUser(Ask&& ask) {
    return inGuiThread([&] {
      userIsAsked();
      auto answer = ask();
      userAnswered();
      return answer;
    });
  }

  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct ChosenFile {
    runs::FilePurpose purpose;
    std::filesystem::path file;
    std::vector<std::filesystem::path> several = {};  // a drop of several files or a folder
  };

  void userIsAsked();
  void userAnswered();

  void startDropped();
  void highlight(const DropTarget* target);
  // Hands the folder a notice named to the desktop's file manager.
  void openFolder(const std::filesystem::path& folder);

  DialogServices& services_;
  DialogUnits units_;
  QImage banner_;
  QRect bannerPanel_;
  QLabel* status_ = nullptr;
  RunIndicator* indicator_ = nullptr;
  bool running_ = false;        // a button press works
  bool failureShown_ = false;   // the press under way has shown a failure's box
  bool keyboardReady_ = false;  // Tab order and Alt shortcuts, given once all widgets are placed
  std::unique_ptr<ScaledTemplate> template_;
  QString sizeName_;     // under which the window's size is remembered
  bool opened_ = false;  // given its opening size
  DropTargets dropTargets_;
  // The answer already given for the next file dialog of its purpose, by a drop.
  std::optional<ChosenFile> chosenAhead_;
  // Files dropped and not yet taken, in the order they came.
  std::deque<ChosenFile> droppedAhead_;
  PanelPictures pictures_;
};

}  // namespace velmoor::ui
