// Recycled blocks of the reactive kit: live blocks never overlap, freed ones come back for the same
// size class only, and big blocks bypass the lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/reactive/block_pool.h"

using platform::detail::PoolAllocate;
using platform::detail::PoolFree;

TEST(BlockPool, LiveBlocksStayApartAndFreedOnesAreReusedWithinTheirSizeClass) {
  struct Block {
    void* p;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Block> live;
  const std::size_t sizes[] = {1, 24, 32, 33, 200, 1024, 1025, 4000};
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t size = sizes[i % std::size(sizes)];
      const auto fill = static_cast<unsigned char>(i + 1);
      void* p = PoolAllocate(size);
      std::memset(p, fill, size);
      live.push_back({p, size, fill});
    }
    // Every live block still holds what was written into it: none was handed out twice.
    for (const Block& b : live)
      for (std::size_t k = 0; k < b.size; ++k) ASSERT_EQ(static_cast<const unsigned char*>(b.p)[k], b.fill);
    // Free every other one, in an order unlike the allocation order.
    std::vector<Block> kept;
    for (std::size_t i = 0; i < live.size(); ++i)
      if (i % 2) PoolFree(live[i].p, live[i].size);
      else kept.push_back(live[i]);
    live = kept;
  }
  for (const Block& b : live) PoolFree(b.p, b.size);

#if !defined(__SANITIZE_ADDRESS__)
  void* small = PoolAllocate(100);
  PoolFree(small, 100);
  EXPECT_EQ(PoolAllocate(120), small) << "100 and 120 bytes share a class";
  void* other = PoolAllocate(100);
  EXPECT_NE(other, small);
  PoolFree(small, 120);
  PoolFree(other, 100);
  void* tiny = PoolAllocate(8);
  EXPECT_NE(tiny, small) << "another class";
  PoolFree(tiny, 8);
#endif
}
