#include "platform/reactive/block_pool.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace platform::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

constexpr std::size_t kStep = 32;
constexpr std::size_t kClasses = 32;             // up to 1 KiB
constexpr std::size_t kFirstChunkBlocks = 16;    // each refill of a class doubles its chunk...
constexpr std::size_t kChunkBytes = 64 * 1024;   // ...up to this size

struct FreeBlock {
  FreeBlock* next;
};

// Chunks are never handed back: their blocks may live in objects of any thread. They stay linked so
// that leak checkers see them as reachable.
struct Chunk {
  Chunk* next;
};
static_assert(sizeof(Chunk) <= kStep);
std::atomic<Chunk*> g_chunks{nullptr};

struct Lists {
  std::array<FreeBlock*, kClasses> head{};
  std::array<std::size_t, kClasses> next_chunk{};
  bool closed = false;  // a block freed by a static object's destructor after this thread's lists
  ~Lists() { closed = true; }
};

thread_local Lists t_lists;

// The class of a block of `bytes`, or kClasses when it is not pooled.
std::size_t ClassOf(std::size_t bytes) {
  if (!kPooling || bytes == 0 || bytes > kStep * kClasses) return kClasses;
  return (bytes - 1) / kStep;
}

// Cuts a new chunk for class `c` into free blocks; returns one of them.
FreeBlock* Refill(Lists& l, std::size_t c) {
  const std::size_t size = (c + 1) * kStep;
  std::size_t& blocks = l.next_chunk[c];
  if (blocks == 0) blocks = kFirstChunkBlocks;
  const std::size_t count = std::max<std::size_t>(1, std::min(blocks, kChunkBytes / size));
  blocks = std::min(blocks * 2, kChunkBytes / kStep);
  // The header takes one whole block so that every block keeps the heap's alignment.
  auto* raw = static_cast<unsigned char*>(::operator new(size * (count + 1)));
  auto* chunk = reinterpret_cast<Chunk*>(raw);
  chunk->next = g_chunks.load(std::memory_order_relaxed);
  while (!g_chunks.compare_exchange_weak(chunk->next, chunk, std::memory_order_release, std::memory_order_relaxed)) {
  }
  for (std::size_t i = count; i >= 2; --i) {
    auto* b = reinterpret_cast<FreeBlock*>(raw + i * size);
    b->next = l.head[c];
    l.head[c] = b;
  }
  return reinterpret_cast<FreeBlock*>(raw + size);
}

}  // namespace

void* PoolAllocate(std::size_t bytes) {
  const std::size_t c = ClassOf(bytes);
  if (c == kClasses) return ::operator new(bytes);
  Lists& l = t_lists;
  if (FreeBlock* b = l.head[c]) {
    l.head[c] = b->next;
    return b;
  }
  return Refill(l, c);
}

void PoolFree(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  const std::size_t c = ClassOf(bytes);
  if (c == kClasses) {
    ::operator delete(p);
    return;
  }
  Lists& l = t_lists;
  if (l.closed) return;  // its chunk stays; the process is ending or the thread has ended
  auto* b = static_cast<FreeBlock*>(p);
  b->next = l.head[c];
  l.head[c] = b;
}

}  // namespace platform::detail
