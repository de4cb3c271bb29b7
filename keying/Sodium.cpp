#include "keying/Sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace velmoor::keying {

void requireSodium() {
  // sodium_init is itself safe to call repeatedly and from several threads; the constant keeps
  // the outcome of the one call that counts.
  static const bool initialised = sodium_init() >= 0;
  if (!initialised) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace velmoor::keying
