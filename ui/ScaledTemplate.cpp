// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ScaledTemplate.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace velmoor::ui {

namespace {

// A window smaller than this share of its template could no longer show its texts.
constexpr double kSmallestScale = 0.4;
// The window manager's frame, before the window is shown and its real frame is known.
constexpr QSize kLikelyFrame(16, 40);

QRect scaled(const QRect& rect, double sx, double sy) {
  const int left = qRound(rect.left() * sx), top = qRound(rect.top() * sy);
  return {left, top, qRound((rect.left() + rect.width()) * sx) - left,
          qRound((rect.top() + rect.height()) * sy) - top};
}

}  // namespace

ScaledTemplate::ScaledTemplate(QWidget* window, const DialogUnits& units, int width, int height)
    : window_(window), units_(units), size_(units.size(width, height)) {
  window_->setMinimumSize(
      (QSizeF(size_) * kSmallestScale).toSize().boundedTo(QSize(320, 240)).expandedTo(QSize(1, 1)));
  window_->resize(size_);
}

void ScaledTemplate::place(QWidget* widget, QRect du) {
  placed_.push_back({widget, du, widget->font()});
  ui::place(widget, units_, du.x(), du.y(), du.width(), du.height());
  layOut();
}

void ScaledTemplate::layOut() {
  const double sx = static_cast<double>(window_->width()) / size_.width();
  const double sy = static_cast<double>(window_->height()) / size_.height();
  // Texts shrink with the window, never grow past the size they were set in.
  const double fontScale = std::clamp(std::min(sx, sy), kSmallestScale, 1.0);
  for (Placed& p : placed_) {
    if (!p.widget) continue;
    p.widget->setGeometry(
        scaled(units_.rect(p.du.x(), p.du.y(), p.du.width(), p.du.height()), sx, sy));
    QFont font = p.font;
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * fontScale);
    if (font != p.widget->font()) p.widget->setFont(font);
  }
}

void ScaledTemplate::open(QSize remembered) {
  QSize wanted = remembered.isValid() && !remembered.isEmpty() ? remembered : size_;
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    // Platforms without a window manager draw no frame.
    const bool framed = !QGuiApplication::platformName().startsWith(QLatin1String("offscreen"));
    const QSize frame = window_->frameGeometry().size() - window_->size();
    const QSize room =
        screen->availableGeometry().size() - (frame.isEmpty() && framed ? kLikelyFrame : frame);
    if (!wanted.isEmpty() && (wanted.width() > room.width() || wanted.height() > room.height()))
      wanted = wanted.boundedTo(room);
  }
  window_->resize(wanted.expandedTo(window_->minimumSize()));
  layOut();
}

}  // namespace velmoor::ui
