// What the hide and the extract dialog share: the window built from a template in dialog units,
// the status line, the forwarding of file choices and messages, and the picture panels.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image/Image.h"
#include "runs/Interaction.h"
#include "ui/DialogLayout.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmoor::ui {

class DialogServices;

class WorkDialog : public QDialog {
  Q_OBJECT

 public:
  WorkDialog(DialogServices& services, QImage banner, QRect bannerPanel, QWidget* parent);

  QString statusText() const;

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
  QLineEdit* addPathBox(const char* name, QRect du);
  void addStatusLine(QRect du);
  static void showPath(QLabel* caption, QLineEdit* box, const std::filesystem::path& path);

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

 private:
  // Pictures change only inside a button press; the conversions are dropped around each one.
  void forgetPictures();
  const QImage& converted(const image::Image* picture);

  DialogServices& services_;
  DialogUnits units_;
  QImage banner_;
  QRect bannerPanel_;
  QLabel* status_ = nullptr;
  std::array<QImage, kMaxPanels> drawnNow_;
  // Conversions for drawing, kept until the next button press changes the pictures.
  std::unordered_map<const image::Image*, QImage> converted_;
};

}  // namespace velmoor::ui
