// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/UnfilledBytes.h"

#include <sys/mman.h>

#include <cstdint>

namespace velmoor::memory {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the ordinary heap is kept, so that overruns of these buffers are caught.
void* allocateLargeBlock(std::size_t bytes) {
  return std::allocator<std::uint8_t>().allocate(bytes);
}
void releaseLargeBlock(void* block, std::size_t bytes) {
  std::allocator<std::uint8_t>().deallocate(static_cast<std::uint8_t*>(block), bytes);
}
#else
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t wholeHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

// A mapping of whole huge pages on a huge-page boundary: a larger one is made and its ends cut.
void* allocateLargeBlock(std::size_t bytes) {
  const std::size_t size = wholeHugePages(bytes);
  void* mapped =
      ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::size_t tail = start + size + kHugePage - (aligned + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only: may be refused
  return reinterpret_cast<void*>(aligned);
}

void releaseLargeBlock(void* block, std::size_t bytes) { ::munmap(block, wholeHugePages(bytes)); }
#endif

}  // namespace velmoor::memory
