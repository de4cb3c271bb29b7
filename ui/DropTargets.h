// SPDX-License-Identifier: GPL-3.0-or-later
// The picture panels a file may be dropped on: which panel lies under a point, which file a drag
// carries, and which panel is highlighted while a drag hovers over it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "runs/Interaction.h"

class QMimeData;

namespace velmoor::ui {

struct DropTarget {
  QRect logical;  // the panel, in the dialog's logical space
  runs::FilePurpose purpose;
  std::function<void()> press;  // the button press that asks for a file of that purpose
  // What several files or a folder dropped here start; none where only one file is taken.
  std::function<void(std::vector<std::filesystem::path>)> pressSeveral = {};

  // Whether a drag carrying `data` may be dropped here.
  bool takes(const QMimeData* data) const;
};

class DropTargets {
 public:
  void add(DropTarget target) { targets_.push_back(std::move(target)); }

  // The target under `pixel` of a dialog of `size`; null when none is.
  const DropTarget* at(const QPoint& pixel, const QSize& size) const;
  // The first target for `purpose`; null when none is.
  const DropTarget* forPurpose(runs::FilePurpose purpose) const;

  // Sets the highlighted target; true when that changed what is drawn.
  bool highlight(const DropTarget* target);
  const DropTarget* highlighted() const { return highlighted_; }

  // The one local file being dragged, if it is a file that a file dialog could have given.
  static std::optional<std::filesystem::path> draggedFile(const QMimeData* data);
  // The local files and folders being dragged, when there are several or a folder among them
  // and each exists; nothing otherwise.
  static std::optional<std::vector<std::filesystem::path>> draggedFiles(const QMimeData* data);

 private:
  std::vector<DropTarget> targets_;
  const DropTarget* highlighted_ = nullptr;
};

}  // namespace velmoor::ui
