// Recycled small heap blocks for what the reactive kit makes per routine and per timer (coroutine
// frames, routine and timer states), so that a steady frame of a busy level allocates nothing. Blocks
// are kept per size class (32-byte steps up to 1 KiB) and per thread; larger ones go straight to the
// heap. Address-sanitized builds bypass the lists so that every block is checked.
#pragma once

#include <cstddef>
#include <new>

namespace platform::detail {

void* PoolAllocate(std::size_t bytes);
void PoolFree(void* p, std::size_t bytes) noexcept;

// For std::allocate_shared.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(PoolAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { PoolFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace platform::detail
