// Recycled blocks: live blocks never overlap and keep the heap's alignment, freed ones come back for
// the same size class only, big blocks bypass the lists, and objects built during play draw on what
// destroyed ones gave back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/reactive/block_pool.h"
#include "platform/test_support.h"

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
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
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

// A squad built from a template, woken, subscribed to and given a routine, then destroyed: the second
// squad is built from the blocks of the first.
using BlockPoolObjects = testing_support::EngineTest;

TEST_F(BlockPoolObjects, ObjectsBuiltAfterOthersWereDestroyedTakeNothingFromTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-sanitized builds take every block from the heap";
#else
  const platform::Template* soldier = platform::Resources::RequireTemplate("Examples/Soldier");
  platform::Event<int> heard;
  int calls = 0;
  std::vector<platform::GameObject*> made;
  made.reserve(20);
  const auto squad = [&] {
    made.clear();
    for (int i = 0; i < 20; ++i) {
      made.push_back(platform::Instantiate(*soldier, platform::Vec3(static_cast<float>(i), 0, 0)));
      if (i % 4 == 0) heard.Subscribe([&calls](int) { ++calls; });
    }
    Frames(2);
    heard.Invoke(1);
    for (platform::GameObject* go : made) platform::Destroy(go);
    heard.Clear();
    Frames(2);
  };
  squad();
  const long before = testing_support::HeapAllocations();
  squad();
  EXPECT_EQ(testing_support::HeapAllocations(), before);
  EXPECT_EQ(calls, 10);
#endif
}
