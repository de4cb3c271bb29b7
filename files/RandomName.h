// SPDX-License-Identifier: GPL-3.0-or-later
// Short random names for files and folders that exist only while something is being written.
#pragma once

#include <string>
#include <string_view>

namespace velmoor::files {

// `prefix` and six random letters or digits: short, so that names of up to 255 bytes can still
// be written beside them. Should the system give no random bytes, `attempt` (the caller's count
// of tries) still makes the next name differ.
std::string randomName(std::string_view prefix, unsigned attempt = 0);

}  // namespace velmoor::files
