// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KeyboardOrder.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace velmoor::ui {

namespace {

// The window's own widgets in screen order.
std::vector<QWidget*> inScreenOrder(QWidget* window) {
  std::vector<QWidget*> widgets;
  for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) widgets.push_back(child);
  // Sorting by middles first makes each row one unbroken run of the list, which the loop below
  // depends on.
  std::ranges::stable_sort(widgets, {}, [](QWidget* w) { return w->geometry().center().y(); });
  std::vector<QWidget*> ordered;
  for (auto row = widgets.begin(); row != widgets.end();) {
    const QRect first = (*row)->geometry();
    // A row is measured from its topmost widget alone: with a middle of 30 and a height of 20,
    // middles down to 40 join it and 41 starts the next row. That widget passes its own test, so
    // each round takes at least one.
    const auto end = std::find_if(row, widgets.end(), [&](QWidget* w) {
      return w->geometry().center().y() > first.center().y() + first.height() / 2;
    });
    std::stable_sort(row, end, [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    ordered.insert(ordered.end(), row, end);
    row = end;
  }
  return ordered;
}

// A mnemonic is written like "Alt+H", so its last character is the letter. A text without one
// gives a null QChar.
QChar shortcutLetter(const QString& text) {
  const QKeySequence mnemonic = QKeySequence::mnemonic(text);
  return mnemonic.isEmpty() ? QChar() : mnemonic.toString().back().toUpper();
}

QString firstWord(const QString& text) {
  return text.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

// Where in `text` the shortcut goes, or -1.
qsizetype shortcutPlace(const QString& text, bool passFirstWord, const QSet<QChar>& used) {
  // Letters are compared in upper case, the form in which `used` holds them.
  const auto free = [&](qsizetype i) {
    return text[i].isLetterOrNumber() && !used.contains(text[i].toUpper());
  };
  bool first = true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Only the start of a word gets past this line: index 0 or a character after a space.
    if (text[i] == u' ' || (i > 0 && text[i - 1] != u' ')) continue;
    if (!(first && passFirstWord) && free(i)) return i;
    first = false;
  }
  // No word start was free, so any letter or digit will do: "Help" with H and E taken gets L.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (free(i)) return i;
  return -1;
}

}  // namespace

void tabInScreenOrder(QWidget* window) {
  QWidget* previous = nullptr;
  for (QWidget* widget : inScreenOrder(window)) {
    // Widgets that refuse Tab are left out of the chain, so `previous` stays the last one that
    // takes it.
    if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

void giveAltShortcuts(QWidget* window) {
  std::vector<QAbstractButton*> buttons;
  for (QWidget* widget : inScreenOrder(window))
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) buttons.push_back(button);
  QSet<QChar> used;
  // Existing shortcuts are gathered before any is given out, so an earlier button cannot take the
  // letter of a later one.
  for (const QAbstractButton* button : buttons)
    if (const QChar letter = shortcutLetter(button->text()); !letter.isNull()) used.insert(letter);
  for (QAbstractButton* button : buttons) {
    QString text = button->text();
    if (!shortcutLetter(text).isNull()) continue;
    // With "Load Key" and "Load Picture", both pass over "Load" and get K and P.
    const bool sharedStart = std::ranges::any_of(buttons, [&](const QAbstractButton* other) {
      return other != button && firstWord(other->text()) == firstWord(text);
    });
    const qsizetype at = shortcutPlace(text, sharedStart, used);
    if (at < 0) continue;
    used.insert(text[at].toUpper());
    text.insert(at, u'&');
    button->setText(text);
  }
}

}  // namespace velmoor::ui
