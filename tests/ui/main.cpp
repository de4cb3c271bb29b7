// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the window tests; a first argument naming one test class runs only that class.
#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <vector>

#include "UiTests.h"

int main(int argc, char** argv) {
  // Settings and caches go to folders of their own, never to the user's.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmoor"));

  const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
  std::vector<char*> args(argv, argv + argc);
  if (only) args.erase(args.begin() + 1);

  const std::function<std::unique_ptr<QObject>()> makers[] = {
      velmoor::testing::makeSmallPartsTest,    velmoor::testing::makeQtServicesTest,
      velmoor::testing::makeMainDialogTest,    velmoor::testing::makeHideDialogTest,
      velmoor::testing::makeExtractDialogTest, velmoor::testing::makeInstalledTreeTest,
      velmoor::testing::makeWindowSizeTest};
  int failures = 0;
  for (const auto& make : makers) {
    const std::unique_ptr<QObject> test = make();
    const QByteArray name = test->metaObject()->className();
    if (only && name.mid(name.lastIndexOf(':') + 1) != only) continue;
    failures += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
  }
  return failures == 0 ? 0 : 1;
}
