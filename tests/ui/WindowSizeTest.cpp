// SPDX-License-Identifier: GPL-3.0-or-later
// The windows on any screen: they open at the size their template gives on a normal screen and
// within the screen's free area on a small one, every button on screen with room for its text;
// they shrink and grow with their controls in proportion, and keep the size they were left at.
// Also run on a 1024 x 768 screen with a 144-dpi font (VELMOOR_SMALL_SCREEN, CMakeLists.txt).
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>

#include "ScriptedServices.h"
#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/DialogLayout.h"
#include "ui/ExtractDialog.h"
#include "ui/HideDialog.h"
#include "ui/MainDialog.h"

namespace velmoor::testing {

class WindowSizeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { services_ = std::make_unique<ScriptedServices>(); }
  void cleanup() { services_.reset(); }

  void everyButtonIsOnScreen_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("templateUnits");
    QTest::newRow("main window") << "main" << QSize(443, 241);
    QTest::newRow("hide dialog") << "hide" << QSize(497, 289);
    QTest::newRow("extract dialog") << "extract" << QSize(482, 310);
  }
  void everyButtonIsOnScreen() {
    QFETCH(QString, window);
    QFETCH(QSize, templateUnits);
    const std::unique_ptr<QWidget> shown = make(window);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const QRect screen = shown->screen()->availableGeometry();
    const QSize room = screen.size() - (shown->frameGeometry().size() - shown->size());
    const QSize templateSize =
        ui::DialogUnits(ui::dialogFont()).size(templateUnits.width(), templateUnits.height());
    // Where the template fits, the window has its size; the small screen is too small for it.
    if (qEnvironmentVariableIsSet("VELMOOR_SMALL_SCREEN"))
      QVERIFY2(templateSize.width() > room.width() || templateSize.height() > room.height(),
               "the small screen is no smaller than the window's template");
    QCOMPARE(shown->size(), templateSize.boundedTo(room));

    QVERIFY2(screen.contains(shown->frameGeometry()),
             qPrintable(QString("%1x%2 window").arg(shown->width()).arg(shown->height())));
    const auto buttons = shown->findChildren<QPushButton*>();
    QVERIFY(buttons.size() >= 3);
    for (const QPushButton* button : buttons) {
      const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
      QVERIFY2(screen.contains(onScreen), qPrintable(button->text()));
      const int textWidth =
          button->fontMetrics().horizontalAdvance(QString(button->text()).remove(u'&'));
      QVERIFY2(textWidth <= button->width(), qPrintable(button->text()));
    }
  }

  // Shrunk or grown, the controls keep their places in proportion to the window; the size the
  // window is left at is the size it opens at next time.
  void keepsTheSizeItWasLeftAt() {
    QSize left;
    {
      const std::unique_ptr<QWidget> hide = make("hide");
      hide->show();
      QVERIFY(QTest::qWaitForWindowExposed(hide.get()));
      const QSize opened = hide->size();
      left = opened * 0.8;
      hide->resize(left);
      QTRY_COMPARE(hide->size(), left);
      const auto* message = hide->findChild<QPushButton*>("loadMessageFile");
      const QRect before = message->geometry();
      hide->resize(opened * 1.5);
      QTRY_COMPARE(hide->size(), opened * 1.5);
      // 0.8 to 1.5 times the template: the button moves and grows by 1.5 / 0.8.
      QVERIFY(std::abs(message->x() - before.x() * 1.875) <= 2);
      QVERIFY(std::abs(message->width() - before.width() * 1.875) <= 2);
      hide->resize(left);
      QTRY_COMPARE(hide->size(), left);
      hide->close();
    }
    QCOMPARE(services_->windowSize("hide"), left);
    const std::unique_ptr<QWidget> again = make("hide");
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    QCOMPARE(again->size(), left);
    // The extract dialog keeps a size of its own.
    QVERIFY(!services_->windowSize("extract").isValid());
  }

 private:
  std::unique_ptr<QWidget> make(const QString& window) {
    if (window == "main")
      return std::make_unique<ui::CMainDialog>(*services_, ui::DataFiles({qs(empty_.path())}));
    if (window == "hide") return std::make_unique<ui::CHideDialog>(*services_, key_, QImage());
    return std::make_unique<ui::CExtractDialog>(*services_, key_, QImage());
  }

  TempFolder empty_;
  keying::KeyMaterial key_;
  std::unique_ptr<ScriptedServices> services_;
};

std::unique_ptr<QObject> makeWindowSizeTest() { return std::make_unique<WindowSizeTest>(); }

}  // namespace velmoor::testing

#include "WindowSizeTest.moc"
