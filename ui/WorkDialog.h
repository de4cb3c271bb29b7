// What the hide and the extract dialog share: the window built from a template in dialog units,
// the status line, the forwarding of file choices and messages, the picture panels, and files
// dropped on the panels.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image/Image.h"
#include "runs/Interaction.h"
#include "ui/DialogLayout.h"

class QLabel;
class QMimeData;
class QPushButton;

namespace velmoor::ui {

class DialogServices;
class PathBox;

class WorkDialog : public QDialog {
  Q_OBJECT

 public:
  WorkDialog(DialogServices& services, QImage banner, QRect bannerPanel, QWidget* parent);

  QString statusText() const;

  // Does what pressing the button behind `purpose` does, with `file` as the answer of the file
  // dialog that the press opens for that purpose. False if no panel takes such a file.
  bool chooseFor(runs::FilePurpose purpose, const std::filesystem::path& file);

 protected:
  struct Panel {
    QRect logical;
    const image::Image* picture;  // null: nothing to draw
  };
  static constexpr std::size_t kMaxPanels = 3;

  // The picture panels in drawing order, as the session says they are now.
  virtual std::vector<Panel> panels() const = 0;

  void setTemplateSize(int width, int height);
  QPushButton* addButton(const char* name, const QString& text, QRect du);
  QLabel* addCaption(const QString& text, QRect du, Qt::Alignment alignment);
  PathBox* addPathBox(const char* name, QRect du);
  void addStatusLine(QRect du);
  // A file dropped on the panel at `logical` is chosen for `purpose` and `press` is run.
  void addDropTarget(QRect logical, runs::FilePurpose purpose, std::function<void()> press);
  static void showPath(QLabel* caption, PathBox* box, const std::filesystem::path& path);

  // The pieces of runs::Interaction, forwarded by the dialogs' view implementations.
  std::optional<std::filesystem::path> askFile(const runs::FileDialogRequest& request);
  void tell(const runs::Message& message);
  void setStatusText(std::string_view text);
  // The run draws a panel at once; it shows until the button press ends.
  bool drawNow(std::size_t panel, const image::Image& picture);
  // Runs one button press; afterwards the panels show only what the session holds.
  template <class Run>
  void press(Run&& run) {
    forgetPictures();
    run();
    forgetPictures();
    update();
  }

  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct DropTarget {
    QRect logical;
    runs::FilePurpose purpose;
    std::function<void()> press;
  };
  struct ChosenFile {
    runs::FilePurpose purpose;
    std::filesystem::path file;
  };

  // The one local file being dragged, if it is a file that a file dialog could have given.
  static std::optional<std::filesystem::path> draggedFile(const QMimeData* data);
  const DropTarget* targetAt(const QPoint& pixel) const;
  void highlight(const DropTarget* target);

  // Pictures change only inside a button press; the conversions are dropped around each one.
  void forgetPictures();
  const QImage& converted(const image::Image* picture);

  DialogServices& services_;
  DialogUnits units_;
  QImage banner_;
  QRect bannerPanel_;
  QLabel* status_ = nullptr;
  std::vector<DropTarget> dropTargets_;
  const DropTarget* highlighted_ = nullptr;
  // The answer already given for the next file dialog of its purpose, by a drop.
  std::optional<ChosenFile> chosenAhead_;
  std::array<QImage, kMaxPanels> drawnNow_;
  // Conversions for drawing, kept until the next button press changes the pictures.
  std::unordered_map<const image::Image*, QImage> converted_;
};

}  // namespace velmoor::ui
