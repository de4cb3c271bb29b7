// SPDX-License-Identifier: GPL-3.0-or-later
// An installed tree, wherever it has been moved: the program finds its data beside itself, and
// the desktop entry, icons and metainfo point at files that are there. Run by
// RelocatedInstall.cmake, which installs, moves the tree and names it in VELMOOR_INSTALLED_PREFIX.
#include <QDir>
#include <QFile>
#include <QTest>

#include "UiTestSupport.h"
#include "UiTests.h"
#include "ui/DataFiles.h"

namespace velmoor::testing {

class InstalledTreeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    prefix_ = qEnvironmentVariable("VELMOOR_INSTALLED_PREFIX");
    if (prefix_.isEmpty()) QSKIP("run by RelocatedInstall.cmake on an installed tree");
  }

  void programFindsItsDataBesideItself() {
    TempFolder elsewhere;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(qs(elsewhere.path())));
    const ui::DataFiles files = ui::DataFiles::standard(prefix_ + "/bin");
    for (const char* name : {"velmoor31.jpg", "sidepanel11.jpg", "hide31.jpg", "unhide51.jpg",
                             "Velmoor_Help_2_1_Demo.html"})
      QCOMPARE(files.find(name).value_or("(not found)"), prefix_ + "/share/velmoor/" + name);
    QVERIFY(!files.loadPicture("velmoor31.jpg").isNull());
    QVERIFY(QDir::setCurrent(before));
  }

  void desktopFilesPointAtInstalledFiles() {
    const QString id = VELMOOR_APP_ID;
    const QString entry = readAll(prefix_ + "/share/applications/" + id + ".desktop");
    QVERIFY(entry.contains("\nExec=velmoor-gui %f\n"));
    QVERIFY(QFileInfo(prefix_ + "/bin/velmoor-gui").isExecutable());
    QVERIFY(entry.contains("\nIcon=" + id + "\n"));
    for (const char* size : {"16x16", "32x32", "48x48", "128x128", "256x256"})
      QVERIFY2(QFileInfo::exists(prefix_ + "/share/icons/hicolor/" + size + "/apps/" + id + ".png"),
               size);
    QVERIFY(QFileInfo::exists(prefix_ + "/share/icons/hicolor/scalable/apps/" + id + ".svg"));
    const QString metainfo = readAll(prefix_ + "/share/metainfo/" + id + ".metainfo.xml");
    QVERIFY(metainfo.contains("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"));
  }

 private:
  static QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QString prefix_;
};

std::unique_ptr<QObject> makeInstalledTreeTest() { return std::make_unique<InstalledTreeTest>(); }

}  // namespace velmoor::testing

#include "InstalledTreeTest.moc"
