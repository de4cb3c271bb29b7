// SPDX-License-Identifier: GPL-3.0-or-later
// Text from the layers below, UTF-8 in a std::string_view, as Qt takes it.
#pragma once

#include <QString>
#include <string_view>

namespace velmoor::ui {

inline QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace velmoor::ui
