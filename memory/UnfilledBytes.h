// SPDX-License-Identifier: GPL-3.0-or-later
// Byte buffers that are filled right after they are sized, by a read or a decoder's rows.
// Sizing a std::vector zeroes every new byte first; for a picture-sized buffer that is a whole
// extra pass over memory. Buffers of picture size are also taken straight from the kernel in
// huge pages: touching a fresh 36 MB picture page by page costs more than decoding into it
// (measured: a 4000x3000 PNG hide took 1.2 s with small pages, 0.75 s with huge ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace velmoor::memory {

// Memory for a large buffer, in huge pages where the system allows; throws std::bad_alloc.
void* allocateLargeBlock(std::size_t bytes);
void releaseLargeBlock(void* block, std::size_t bytes);
// Below this a buffer comes from the ordinary heap.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;

// Constructs elements without a value, so that growing a vector of them leaves the new elements
// uninitialised; construction with a value works as usual.
template <class T>
struct UnfilledAllocator {
  using value_type = T;

  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < kLargeBlockBytes) return std::allocator<T>().allocate(n);
    return static_cast<T*>(allocateLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargeBlockBytes) return std::allocator<T>().deallocate(p, n);
    releaseLargeBlock(p, n * sizeof(T));
  }

  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }

  template <class U>
  friend bool operator==(const UnfilledAllocator&, const UnfilledAllocator<U>&) noexcept {
    return true;
  }
};

// Whoever sizes one of these writes every byte before reading it.
using UnfilledBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

}  // namespace velmoor::memory
