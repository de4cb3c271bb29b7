// SPDX-License-Identifier: GPL-3.0-or-later
// The window test classes, each run by the test program's main.
#pragma once

#include <QObject>
#include <memory>

namespace velmoor::testing {

std::unique_ptr<QObject> makeSmallPartsTest();
std::unique_ptr<QObject> makeQtServicesTest();
std::unique_ptr<QObject> makeMainDialogTest();
std::unique_ptr<QObject> makeHideDialogTest();
std::unique_ptr<QObject> makeExtractDialogTest();
std::unique_ptr<QObject> makeInstalledTreeTest();
std::unique_ptr<QObject> makeWindowSizeTest();

}  // namespace velmoor::testing
