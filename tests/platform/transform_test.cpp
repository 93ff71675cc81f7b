// Transforms: what a follower of a transform (physics, the crowd's sleepers) learns of a move.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

// A chain root > mid > leaf > tip, each followed by one queue and waiting on a wake, as the engine's
// followers do: they read the pose when they take the queue, and wait right after a read.
struct Chain {
  Transform* root;
  Transform* mid;
  Transform* leaf;
  Transform* tip;
  Transform* other;  // a second root to move the chain's middle under
  MoveQueue queue;
  uint8_t wake[4] = {};
  std::vector<Transform*> All() const { return {root, mid, leaf, tip}; }

  Chain() {
    root = GameObject::Create("Root")->transform();
    mid = GameObject::Create("Mid", root)->transform();
    leaf = GameObject::Create("Leaf", mid)->transform();
    tip = GameObject::Create("Tip", leaf)->transform();
    other = GameObject::Create("Other")->transform();
    other->SetPosition({0, 5, 0});
    for (Transform* t : All()) t->Follow(&queue, nullptr);
    Taken();
  }
  ~Chain() {
    for (Transform* t : All()) t->Follow(nullptr, nullptr);
  }
  // Takes the queue as a follower does (reading each pose), and waits on every transform again.
  std::vector<Transform*> Taken() {
    std::vector<Transform*> out;
    queue.Take([&](Transform* t) {
      (void)t->LocalToWorld();
      out.push_back(t);
    });
    for (size_t i = 0; i < 4; ++i) {
      (void)All()[i]->LocalToWorld();
      wake[i] = 1;
      All()[i]->WakeOnMove(&wake[i]);
    }
    return out;
  }
};

struct MoveCase {
  const char* name;
  std::function<void(Chain&)> move;
  std::vector<int> queued;  // indices into Chain::All(), in the order the queue hands them over
  std::vector<int> woken;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class TransformFollowers : public testing_support::EngineTest, public testing::WithParamInterface<MoveCase> {};
class TransformFollowersAlone : public testing_support::EngineTest {};

}  // namespace

// A move reaches every follower at and below the transform moved, once per take however often it
// moves, and wakes those whose position it may change (a root's own turn leaves it where it stands).
TEST_P(TransformFollowers, LearnOfEveryMoveBelowItOncePerTake) {
  const MoveCase& c = GetParam();
  Chain chain;
  const std::vector<Transform*> all = chain.All();
  std::vector<uint32_t> versions;
  for (Transform* t : all) versions.push_back(t->Version());
  c.move(chain);
  c.move(chain);
  std::vector<int> woken, changed;
  for (int i = 0; i < 4; ++i) {
    if (chain.wake[i] == 0) woken.push_back(i);
    if (all[static_cast<size_t>(i)]->Version() != versions[static_cast<size_t>(i)]) changed.push_back(i);
  }
  std::vector<int> queued;
  for (Transform* t : chain.Taken())
    queued.push_back(static_cast<int>(std::find(all.begin(), all.end(), t) - all.begin()));
  EXPECT_EQ(queued, c.queued);
  EXPECT_EQ(changed, c.queued);
  EXPECT_EQ(woken, c.woken);
}

INSTANTIATE_TEST_SUITE_P(
    Transform, TransformFollowers,
    testing::Values(MoveCase{"RootMoves", [](Chain& ch) { ch.root->Translate({1, 0, 0}); }, {0, 1, 2, 3}, {0, 1, 2, 3}},
                    MoveCase{"RootTurns", [](Chain& ch) { ch.root->Rotate({0, 10, 0}); }, {0, 1, 2, 3}, {1, 2, 3}},
                    MoveCase{"MiddleMoves", [](Chain& ch) { ch.mid->Translate({1, 0, 0}); }, {1, 2, 3}, {1, 2, 3}},
                    MoveCase{"MiddleChangesParent",
                             [](Chain& ch) { ch.mid->SetParent(ch.mid->Parent() == ch.other ? ch.root : ch.other); },
                             {1, 2, 3},
                             {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// A move above a part of the chain that an earlier move left dirty (queued, not yet read) still
// reaches each transform once, and the follower reads the pose of both moves.
TEST_F(TransformFollowersAlone, AMoveAboveADirtyPartReachesItOnce) {
  Chain chain;
  const std::vector<Transform*> all = chain.All();
  chain.leaf->SetLocalPosition({0, 0, 1});
  chain.root->SetPosition({2, 0, 0});
  std::vector<Transform*> queued = chain.Taken();
  EXPECT_EQ(queued, (std::vector<Transform*>{chain.leaf, chain.tip, chain.root, chain.mid}));
  EXPECT_EQ(chain.tip->Position(), Vec3(2, 0, 1));
  // Read again: the next move above them is noted once more.
  chain.root->SetPosition({3, 0, 0});
  EXPECT_EQ(chain.Taken(), all);
  EXPECT_EQ(chain.tip->Position(), Vec3(3, 0, 1));
}
