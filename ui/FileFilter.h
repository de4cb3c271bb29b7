// File dialog filters: the runs write them as "desc|pattern|...||", Qt wants "desc (pattern);;...".
#pragma once

#include <QString>
#include <string_view>

namespace velmoor::ui {

// Each pair becomes "desc (pattern)" with ";" between patterns turned into blanks; pairs are
// joined by ";;". A pair with an empty pattern matches every file.
QString toQtFilter(std::string_view filter);

}  // namespace velmoor::ui
