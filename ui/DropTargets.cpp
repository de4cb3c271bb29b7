// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DropTargets.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "ui/LogicalCanvas.h"

namespace velmoor::ui {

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
  if (target == highlighted_) return false;
  highlighted_ = target;
  return true;
}

std::optional<std::filesystem::path> DropTargets::draggedFile(const QMimeData* data) {
  if (!data || data->urls().size() != 1 || !data->urls().front().isLocalFile()) return std::nullopt;
  const QString local = data->urls().front().toLocalFile();
  // An open dialog gives only existing files, never a folder.
  if (!QFileInfo(local).isFile()) return std::nullopt;
  return std::filesystem::path(
      QFile::encodeName(QFileInfo(local).absoluteFilePath()).toStdString());
}

}  // namespace velmoor::ui
