// The one way the windows ask the user for files, show message boxes and open documents, so that
// tests can answer in place of the user.
#pragma once

#include <filesystem>
#include <optional>

#include "runs/Interaction.h"

class QUrl;
class QWidget;

namespace velmoor::ui {

class DialogServices {
 public:
  virtual ~DialogServices() = default;
  // The chosen file's full path, or nothing when the user cancelled.
  virtual std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request,
                                                          QWidget* parent) = 0;
  virtual void showMessage(const runs::Message& message, QWidget* parent) = 0;
  // Hands a document to the desktop's viewer and returns at once.
  virtual void openDocument(const QUrl& url) = 0;
};

// File dialogs, message boxes and the desktop's viewer, as Qt provides them.
class QtDialogServices final : public DialogServices {
 public:
  std::optional<std::filesystem::path> chooseFile(const runs::FileDialogRequest& request,
                                                  QWidget* parent) override;
  void showMessage(const runs::Message& message, QWidget* parent) override;
  void openDocument(const QUrl& url) override;
};

}  // namespace velmoor::ui
