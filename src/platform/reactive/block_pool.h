// Recycled small heap blocks for what the engine makes and unmakes during play (coroutine frames,
// routine and timer states, objects and components, their small lists), so that a steady frame of a
// busy level allocates nothing. Blocks are kept per size class (32-byte steps up to 1 KiB) and per
// thread, and are cut from chunks that grow with each class's need, so a new high of live blocks
// rarely reaches the heap. Larger blocks go straight to the heap. Address-sanitized builds bypass the
// lists so that every block is checked.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

namespace platform::detail {

void* PoolAllocate(std::size_t bytes);
void PoolFree(void* p, std::size_t bytes) noexcept;

// For std::allocate_shared and containers.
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

namespace platform {

// A base that gives a type recycled blocks for `new` and `delete`; delete through a base needs a
// virtual destructor, as always, so that the right size comes back.
struct PooledNew {
  static void* operator new(std::size_t bytes) { return detail::PoolAllocate(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept { detail::PoolFree(p, bytes); }
  static void* operator new(std::size_t, std::align_val_t) = delete;  // the blocks keep the heap's alignment only
};

template <class T>
using PooledVector = std::vector<T, detail::PoolAllocator<T>>;
template <class T>
using PooledSet = std::unordered_set<T, std::hash<T>, std::equal_to<T>, detail::PoolAllocator<T>>;

}  // namespace platform
