#include "platform/reactive/block_pool.h"

#include <array>

namespace platform::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

constexpr std::size_t kStep = 32;
constexpr std::size_t kClasses = 32;         // up to 1 KiB
constexpr std::size_t kKeptPerClass = 4096;  // beyond that, blocks go back to the heap

struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  std::array<FreeBlock*, kClasses> head{};
  std::array<std::size_t, kClasses> count{};
  bool closed = false;  // a block freed by a static object's destructor after this thread's lists
  ~Lists() {
    closed = true;
    for (FreeBlock*& h : head)
      while (h) {
        FreeBlock* next = h->next;
        ::operator delete(h);
        h = next;
      }
  }
};

thread_local Lists t_lists;

// The class of a block of `bytes`, or kClasses when it is not pooled.
std::size_t ClassOf(std::size_t bytes) {
  if (!kPooling || bytes == 0 || bytes > kStep * kClasses) return kClasses;
  return (bytes - 1) / kStep;
}

}  // namespace

void* PoolAllocate(std::size_t bytes) {
  const std::size_t c = ClassOf(bytes);
  if (c == kClasses) return ::operator new(bytes);
  Lists& l = t_lists;
  if (FreeBlock* b = l.head[c]) {
    l.head[c] = b->next;
    --l.count[c];
    return b;
  }
  return ::operator new((c + 1) * kStep);
}

void PoolFree(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  const std::size_t c = ClassOf(bytes);
  if (c == kClasses) {
    ::operator delete(p);
    return;
  }
  Lists& l = t_lists;
  if (l.closed || l.count[c] >= kKeptPerClass) {
    ::operator delete(p);
    return;
  }
  auto* b = static_cast<FreeBlock*>(p);
  b->next = l.head[c];
  l.head[c] = b;
  ++l.count[c];
}

}  // namespace platform::detail
