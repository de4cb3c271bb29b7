// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AboutDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "Version.h"
#include "ui/DialogLayout.h"
#include "ui/KeyboardOrder.h"

namespace velmoor::ui {

namespace {

// Builds the fixed-size About box from a table of text lines, each with its own rectangle in
// dialog units. The constructor sets the serif font first, because the units that size the window
// and place its controls are measured from it and the child widgets inherit it. It then gives each
// line a label, shrinking text that is too wide, and puts a licence notice with a link and an OK
// button beneath.
struct AboutText {
  const char* text;
  QRect du;
  Qt::Alignment alignment;
};

// Template order; the blanks inside the texts are part of them.
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignTop;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
const AboutText kTexts[] = {
    {"Velmoor Version 2.1", {76, 17, 81, 8}, kCentred},
    {"\u00a9 2026 Velmoor developers", {79, 28, 72, 9}, kCentred},
    {"Hide files inside ordinary pictures", {25, 63, 196, 9}, kCentred},
    {"A Mega Bit Symmetric Key Encryption System", {21, 78, 206, 10}, kCentred},
    {"Fact1 --- Just to write down the number of combinations to try before",
     {7, 127, 226, 9},
     kCentred},
    {"you can break the system you require a 3 MB Long file ", {44, 135, 170, 8}, kCentred},
    {"for a simple 800*600 resolution image", {47, 143, 165, 8}, kLeft},
    {"Fact2 --- Works in 11 Known Image Formats", {18, 157, 221, 9}, kLeft},
    {"Fact3 --- Use any Normal Image as your key", {18, 173, 217, 11}, kLeft},
    {"Velmoor    =   Encrypt  + Hide", {70, 43, 108, 9}, kLeft},
    {"Fact4 --- Encrypt and Hides the Data File into any Normal Image", {18, 188, 218, 10}, kLeft},
    {"Use Image as your UNIQUE PASSWORD", {14, 101, 212, 9}, kCentred},
};

// Faces differ in width from the ones the box was laid out for; a line that would be cut off
// is set a little smaller instead.
void fitWidth(QLabel* label) {
  QFont font = label->font();
  // The label must already be placed, since its width is the limit here. From 11 points the size
  // goes to 10.5, 10.0 and so on, and stops at 6.0 even if the line is still too wide.
  while (font.pointSizeF() > 6.0 &&
         QFontMetrics(font).horizontalAdvance(label->text()) > label->width()) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  label->setFont(font);
}

}  // namespace

CAboutDialog::CAboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Velmoor Version 2.1"));
  setFont(aboutFont());
  const DialogUnits units(font());
  setFixedSize(units.size(246, 250));

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  place(icon, units, 22, 18, 20, 20);
  // The pixmap is asked for at the label's size in pixels, so the label has to be placed first.
  icon->setPixmap(QApplication::windowIcon().pixmap(icon->size()));

  for (const AboutText& line : kTexts) {
    auto* label = new QLabel(QString::fromUtf8(line.text), this);
    // Plain text keeps the runs of blanks, as around the equals sign, which rich text would
    // collapse.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(line.alignment);
    place(label, units, line.du.x(), line.du.y(), line.du.width(), line.du.height());
    fitWidth(label);
  }

  // Interactive programs under the GPL show their licence and that there is no warranty.
  auto* licence = new QLabel(
      QStringLiteral("Free software under the GNU GPL, version 3 or later (GPL-3.0-or-later), "
                     "with NO WARRANTY. <a href=\"%1\">%1</a>")
          .arg(QString::fromUtf8(kHomepage.data(), static_cast<qsizetype>(kHomepage.size()))),
      this);
  licence->setObjectName(QStringLiteral("licence"));
  licence->setTextFormat(Qt::RichText);
  // Without this a click on the link would only emit a signal and open nothing.
  licence->setOpenExternalLinks(true);
  licence->setWordWrap(true);
  licence->setAlignment(kCentred);
  // The inherited 11 points become 8.8 here. The notice's rectangle ends at 199 + 21 = 220 units,
  // just above the button at 222.
  QFont small = licence->font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  licence->setFont(small);
  place(licence, units, 7, 199, 232, 21);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  place(ok, units, 97, 222, 50, 14);
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  giveAltShortcuts(this);
}

}  // namespace velmoor::ui
