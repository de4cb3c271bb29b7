// SPDX-License-Identifier: GPL-3.0-or-later
// The process's file mode creation mask, for files and folders whose mode is set after they are
// made (the mask applies only when they are created).
#pragma once

#include <sys/types.h>

namespace velmoor::files {

// Read from /proc without changing it, so that other threads never see a changed mask; where
// /proc is missing, set and restored at once.
mode_t processUmask();

}  // namespace velmoor::files
