// Byte buffers that are filled right after they are sized, by a read or a decoder's rows.
// Sizing a std::vector zeroes every new byte first; for a picture-sized buffer that is a whole
// extra pass over memory, measured at a tenth of a PNG hide.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace velmoor::files {

// Constructs elements without a value, so that growing a vector of them leaves the new elements
// uninitialised; construction with a value works as usual.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
};

// Whoever sizes one of these writes every byte before reading it.
using UnfilledBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

}  // namespace velmoor::files
