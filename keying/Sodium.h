// libsodium must be initialised before its first use; every user of it here goes through this.
#pragma once

namespace velmoor::keying {

// Initialises libsodium on the first call, from whichever thread comes first; later calls only
// look at the remembered result. Throws std::runtime_error when the library cannot be set up.
void requireSodium();

}  // namespace velmoor::keying
