// SPDX-License-Identifier: GPL-3.0-or-later
// File dialog filters: the runs write them as "desc|pattern|...||", Qt wants "desc (pattern);;...".
#pragma once

#include <QString>
#include <string_view>

namespace velmoor::ui {

// Each pair becomes "desc (patterns)": a "(...)" already closing the description is replaced by
// the patterns, ";" between patterns becomes a blank, and "*.*" (all files, dotted or not) and an
// empty pattern become "*". Pairs are joined by ";;".
QString toQtFilter(std::string_view filter);

}  // namespace velmoor::ui
