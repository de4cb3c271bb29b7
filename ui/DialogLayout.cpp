// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DialogLayout.h"

#include <QFontMetricsF>
#include <QWidget>

namespace velmoor::ui {

namespace {

// Converts dialog units to pixels for one font and supplies the fonts the windows are drawn in. A
// DialogUnits measures its font once, when constructed, and its conversions use those two
// measures, so it must be built from the font the dialog really has. Font families are tried in
// the order listed, with the style hint guiding the choice if none is installed.
QFont fontWithFallbacks(const QStringList& families, double points, QFont::StyleHint hint) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  font.setPointSizeF(points);
  return font;
}

}  // namespace

// The horizontal base is the average width of the 52 letters: 364 pixels in all gives 7, and 50
// units are then 87.5, rounded to 88 pixels. Both bases stay fractional, so rounding happens only
// once, in x and y.
DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetricsF metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  baseX_ = metrics.horizontalAdvance(letters) / 52.0;
  baseY_ = metrics.height();
}

int DialogUnits::x(int du) const { return qRound(du * baseX_ / 4.0); }
int DialogUnits::y(int du) const { return qRound(du * baseY_ / 8.0); }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
  // Edges are converted, not sizes, so neighbouring controls keep their gaps.
  const int x0 = x(left), y0 = y(top);
  // With a horizontal base of 6, left 1 and width 1 give edges 2 and 3, so the width is 1 pixel.
  // Converting the width alone would give 2 and overlap a neighbour starting at unit 2.
  return {x0, y0, x(left + width) - x0, y(top + height) - y0};
}

QSize DialogUnits::size(int width, int height) const { return {x(width), y(height)}; }

QFont dialogFont() {
  return fontWithFallbacks({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")},
                           8.0, QFont::SansSerif);
}

QFont aboutFont() {
  return fontWithFallbacks({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                            QStringLiteral("DejaVu Serif"), QStringLiteral("Serif")},
                           11.0, QFont::Serif);
}

QFont statusFont() {
  return fontWithFallbacks(
      {QStringLiteral("Times Roman"), QStringLiteral("Times New Roman"),
       QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("Serif")},
      19.5, QFont::Serif);
}

void place(QWidget* widget, const DialogUnits& units, int x, int y, int width, int height) {
  widget->setGeometry(units.rect(x, y, width, height));
}

}  // namespace velmoor::ui
