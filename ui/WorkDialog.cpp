#include "ui/WorkDialog.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/DialogServices.h"
#include "ui/ImageConversion.h"
#include "ui/LogicalCanvas.h"

namespace velmoor::ui {

WorkDialog::WorkDialog(DialogServices& services, QImage banner, QRect bannerPanel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services),
      units_(dialogFont()),
      banner_(std::move(banner)),
      bannerPanel_(bannerPanel) {
  setFont(dialogFont());
  setModal(true);
}

QString WorkDialog::statusText() const { return status_ ? status_->text() : QString(); }

void WorkDialog::setTemplateSize(int width, int height) {
  setFixedSize(units_.size(width, height));
}

QPushButton* WorkDialog::addButton(const char* name, const QString& text, QRect du) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::fromLatin1(name));
  place(button, units_, du.x(), du.y(), du.width(), du.height());
  return button;
}

QLabel* WorkDialog::addCaption(const QString& text, QRect du, Qt::Alignment alignment) {
  auto* caption = new QLabel(text, this);
  caption->setTextFormat(Qt::PlainText);
  caption->setAlignment(alignment);
  place(caption, units_, du.x(), du.y(), du.width(), du.height());
  caption->hide();
  return caption;
}

QLineEdit* WorkDialog::addPathBox(const char* name, QRect du) {
  auto* box = new QLineEdit(this);
  box->setObjectName(QString::fromLatin1(name));
  box->setReadOnly(true);
  place(box, units_, du.x(), du.y(), du.width(), du.height());
  box->hide();
  return box;
}

void WorkDialog::addStatusLine(QRect du) {
  status_ = new QLabel(QStringLiteral("Static"), this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextFormat(Qt::PlainText);
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  status_->setFont(statusFont());
  place(status_, units_, du.x(), du.y(), du.width(), du.height());
}

void WorkDialog::showPath(QLabel* caption, QLineEdit* box, const std::filesystem::path& path) {
  if (caption) caption->show();
  box->setText(QFile::decodeName(path.c_str()));
  box->setCursorPosition(0);
  box->show();
}

std::optional<std::filesystem::path> WorkDialog::askFile(const runs::FileDialogRequest& request) {
  return services_.chooseFile(request, this);
}

void WorkDialog::tell(const runs::Message& message) { services_.showMessage(message, this); }

void WorkDialog::setStatusText(std::string_view text) {
  status_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // The run holds the event loop until it ends: the prompt must show now.
  status_->repaint();
}

bool WorkDialog::drawNow(std::size_t panel, const image::Image& picture) {
  drawnNow_.at(panel) = toQImage(picture);
  repaint();
  return true;
}

void WorkDialog::forgetPictures() {
  drawnNow_ = {};
  converted_.clear();
}

const QImage& WorkDialog::converted(const image::Image* picture) {
  auto found = converted_.find(picture);
  if (found == converted_.end()) found = converted_.emplace(picture, toQImage(*picture)).first;
  return found->second;
}

void WorkDialog::paintEvent(QPaintEvent*) {
  LogicalCanvas canvas(this);
  canvas.drawStretched(bannerPanel_, banner_);
  const std::vector<Panel> shown = panels();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].picture) canvas.drawStretched(shown[i].logical, converted(shown[i].picture));
    if (i < drawnNow_.size()) canvas.drawStretched(shown[i].logical, drawnNow_[i]);
  }
}

}  // namespace velmoor::ui
