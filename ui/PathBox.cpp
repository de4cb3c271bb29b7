// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PathBox.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

namespace velmoor::ui {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");
// QLineEdit keeps this many pixels free on either side of its text.
constexpr int kLineEditMargin = 2;

}  // namespace

QString fittingPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  for (qsizetype slash = path.indexOf(u'/', 1); slash > 0; slash = path.indexOf(u'/', slash + 1)) {
    const QString shorter = kEllipsis + path.mid(slash);
    if (metrics.horizontalAdvance(shorter) <= width) return shorter;
  }
  return metrics.elidedText(path, Qt::ElideLeft, width);
}

PathBox::PathBox(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  // Nothing to type: Tab passes it by, a click still gives it the focus to scroll or copy.
  setFocusPolicy(Qt::ClickFocus);
}

void PathBox::setPath(const QString& path) {
  path_ = path;
  setToolTip(path);
  if (hasFocus()) {
    setText(path_);
    end(false);
  } else {
    showFitting();
  }
}

int PathBox::textWidth() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  return contents.marginsRemoved(textMargins()).width() - 2 * kLineEditMargin;
}

void PathBox::showFitting() {
  setText(fittingPath(path_, fontMetrics(), textWidth()));
  home(false);
}

void PathBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  setText(path_);
  end(false);
}

void PathBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The box's own context menu takes the focus while it copies the whole path.
  if (event->reason() != Qt::PopupFocusReason) showFitting();
}

void PathBox::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  if (!hasFocus()) showFitting();
}

}  // namespace velmoor::ui
