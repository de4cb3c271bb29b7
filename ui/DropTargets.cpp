// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DropTargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "ui/LogicalCanvas.h"

namespace velmoor::ui {

// The pixel is converted first because the panels are stored in logical space. Where panels
// overlap, the one added first wins. The result points into targets_, so it holds only until the
// next add().
const DropTarget* DropTargets::at(const QPoint& pixel, const QSize& size) const {
  const QPoint logical = toLogical(pixel, size);
  for (const DropTarget& target : targets_)
    if (target.logical.contains(logical)) return &target;
  return nullptr;
}

const DropTarget* DropTargets::forPurpose(runs::FilePurpose purpose) const {
  for (const DropTarget& target : targets_)
    if (target.purpose == purpose) return &target;
  return nullptr;
}

bool DropTargets::highlight(const DropTarget* target) {
  // Targets are compared by address, and null clears the highlight. Repeating the current target
  // returns false, so a caller can skip the redraw.
  if (target == highlighted_) return false;
  highlighted_ = target;
  return true;
}

bool DropTarget::takes(const QMimeData* data) const {
  return DropTargets::draggedFile(data) || (pressSeveral && DropTargets::draggedFiles(data));
}

std::optional<std::vector<std::filesystem::path>> DropTargets::draggedFiles(const QMimeData* data) {
  if (!data || data->urls().isEmpty()) return std::nullopt;
  std::vector<std::filesystem::path> files;
  bool folder = false;
  for (const QUrl& url : data->urls()) {
    const QFileInfo local(url.toLocalFile());
    // One remote or missing entry rejects the whole drag, so a partial set is never returned.
    if (!url.isLocalFile() || !local.exists()) return std::nullopt;
    folder = folder || local.isDir();
    // cleanPath drops a trailing slash: /a/b/ becomes /a/b, whose filename() is b instead of
    // empty.
    files.emplace_back(QFile::encodeName(QDir::cleanPath(local.absoluteFilePath())).toStdString());
  }
  if (files.size() == 1 && !folder) return std::nullopt;  // one file: draggedFile's
  return files;
}

std::optional<std::filesystem::path> DropTargets::draggedFile(const QMimeData* data) {
  // The size test must come before front(), which needs a non-empty list.
  if (!data || data->urls().size() != 1 || !data->urls().front().isLocalFile()) return std::nullopt;
  const QString local = data->urls().front().toLocalFile();
  // An open dialog gives only existing files, never a folder.
  if (!QFileInfo(local).isFile()) return std::nullopt;
  return std::filesystem::path(
      QFile::encodeName(QFileInfo(local).absoluteFilePath()).toStdString());
}

}  // namespace velmoor::ui
