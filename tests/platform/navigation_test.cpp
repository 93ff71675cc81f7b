// Navigation: mesh building from colliders, agents walking, stopping, avoiding, and staying safe off the mesh.
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

// Sends its agent to a point from Awake: agents and the mesh are live before any Awake runs.
class Walker : public Component {
 public:
  Ref<NavMeshAgent> agent;
  Vec3 target{0};
  bool accepted = false;
  static void Fields(FieldTable& t) {
    t.Add("agent", &Walker::agent);
    t.Add("target", &Walker::target);
  }
  void Awake() override { accepted = agent->SetDestination(target); }
};
CONVOY_COMPONENT(Walker);

class NavigationTest : public testing_support::EngineTest {
 protected:
  GameObject* Block(const std::string& name, const Vec3& center, const Vec3& size, const char* layer) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layers::FromName(layer));
    go->transform()->SetPosition(center);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
  }
  // A flat square of `size` metres whose top is at y = 0, and its mesh.
  NavMeshSurface* Floor(float size, int tile = 64) {
    Block("Ground", {0, -0.5f, 0}, {size, 1, size}, "Ground");
    auto* s = GameObject::Create("Navigation")->AddComponent<NavMeshSurface>();
    s->tileSize = tile;
    EXPECT_TRUE(s->BuildNavMesh());
    return s;
  }
  NavMeshAgent* Agent(const Vec3& at, float speed = 3.5f) {
    GameObject* go = GameObject::Create("Agent");
    go->transform()->SetPosition(at);
    auto* a = go->AddComponent<NavMeshAgent>();
    a->SetSpeed(speed);
    return a;
  }
  float Flat(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }
};

TEST_F(NavigationTest, AgentOnAFlatMeshReachesItsTargetAndStopsWhenTold) {
  Floor(20);
  NavMeshAgent* a = Agent({-5, 0, 0});
  a->SetStoppingDistance(0.5f);
  ASSERT_TRUE(a->isOnNavMesh());
  ASSERT_TRUE(a->SetDestination({5, 0, 0}));
  const Vec3 goal(5, 0, 0);
  ASSERT_TRUE(engine().RunUntil([&] { return a->remainingDistance() <= 0.5f && a->hasPath(); }, 10));
  engine().RunFor(1.0);
  const Vec3 p = a->transform()->Position();
  EXPECT_LE(Flat(p, goal), 0.5f + 0.1f) << p.x << ", " << p.z;
  EXPECT_GT(Flat(p, goal), 0.2f) << "it stopped at its stopping distance, not on the point";
  EXPECT_LT(glm::length(a->velocity()), 0.05f);
  EXPECT_NEAR(a->destination().x, 5.f, 1e-3f) << "the destination is kept";

  // Off again, then told to stop: it brakes within speed^2 / (2 acceleration) and stays.
  ASSERT_TRUE(a->SetDestination({-5, 0, 0}));
  engine().RunFor(1.0);
  ASSERT_GT(glm::length(a->velocity()), 3.f);
  a->SetStopped(true);
  const Vec3 at_stop = a->transform()->Position();
  engine().RunFor(1.5);
  const Vec3 rest = a->transform()->Position();
  EXPECT_LT(Flat(rest, at_stop), 3.5f * 3.5f / (2 * 8.f) + 0.1f);
  EXPECT_LT(glm::length(a->velocity()), 0.01f);
  engine().RunFor(1.0);
  EXPECT_LT(Flat(a->transform()->Position(), rest), 1e-3f);
  a->SetStopped(false);
  engine().RunFor(1.0);
  EXPECT_GT(Flat(a->transform()->Position(), rest), 1.f) << "resumes toward the kept destination";
}

TEST_F(NavigationTest, AgentWalksAroundAnObstacle) {
  Block("Ground", {0, -0.5f, 0}, {20, 1, 20}, "Ground");
  Block("Wall", {0, 1, 0}, {1, 2, 12}, "Obstacle");
  auto* s = GameObject::Create("Navigation")->AddComponent<NavMeshSurface>();
  ASSERT_TRUE(s->BuildNavMesh());

  std::vector<Vec3> corners;
  ASSERT_TRUE(NavMesh::CalculatePath({-5, 0, 0}, {5, 0, 0}, corners));
  ASSERT_GE(corners.size(), 3u);
  bool detours = false;
  for (const Vec3& c : corners) detours = detours || std::abs(c.z) > 6.f;
  EXPECT_TRUE(detours) << "the path goes round an end of the wall";

  NavMeshAgent* a = Agent({-5, 0, 0});
  ASSERT_TRUE(a->SetDestination({5, 0, 0}));
  bool crossed_wall = false;
  const bool arrived = engine().RunUntil(
      [&] {
        const Vec3 p = a->transform()->Position();
        crossed_wall = crossed_wall || (std::abs(p.x) < 0.5f + 0.45f && std::abs(p.z) < 6.f);
        return Flat(p, {5, 0, 0}) < 0.2f;
      },
      20);
  EXPECT_TRUE(arrived);
  EXPECT_FALSE(crossed_wall);
}

TEST_F(NavigationTest, DestinationIsProjectedOntoTheMesh) {
  Floor(20);
  NavMeshAgent* a = Agent({0, 0, 0});
  ASSERT_TRUE(a->SetDestination({3, 4, 17}));  // above and beyond the mesh's edge at z = 10
  const Vec3 d = a->destination();
  EXPECT_NEAR(d.y, 0.f, 0.2f);
  EXPECT_GT(d.z, 8.5f);
  EXPECT_LT(d.z, 10.f);
  EXPECT_FALSE(a->SetDestination({0, 0, 200})) << "nothing near";
  Vec3 hit;
  EXPECT_TRUE(NavMesh::SamplePosition({1, 0.5f, 1}, 1.f, hit));
  EXPECT_FALSE(NavMesh::SamplePosition({1, 5, 1}, 1.f, hit));
}

TEST_F(NavigationTest, InactiveAndDisabledAgentsAreSafeAndWarpOnTheirReturn) {
  Floor(20);
  GameObject* go = GameObject::Create("Unit");
  go->SetActive(false);
  go->transform()->SetPosition({2, 1.5f, 3});
  auto* a = go->AddComponent<NavMeshAgent>();
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_FALSE(a->SetDestination({5, 0, 5}));
  EXPECT_FALSE(a->Warp({1, 0, 1}));
  a->SetStopped(true);
  a->SetStopped(false);
  a->SetSpeed(2);
  a->SetAvoidancePriority(150);
  EXPECT_EQ(a->avoidancePriority(), 99);
  EXPECT_EQ(a->velocity(), Vec3(0));
  EXPECT_EQ(a->remainingDistance(), 0.f);
  Frames(3);

  go->SetActive(true);
  ASSERT_TRUE(a->isOnNavMesh());
  EXPECT_NEAR(go->transform()->Position().y, 0.f, 0.2f) << "placed on the mesh";
  EXPECT_NEAR(go->transform()->Position().x, 2.f, 1e-3f);

  // The convoy's spawn: agent off, object moved, agent on.
  a->SetEnabled(false);
  go->transform()->SetPosition({-4, 0, -4});
  Frames(2);
  EXPECT_EQ(go->transform()->Position(), Vec3(-4, 0, -4)) << "a disabled agent leaves its object alone";
  a->SetEnabled(true);
  EXPECT_LT(Flat(a->nextPosition(), {-4, 0, -4}), 1e-3f);
  ASSERT_TRUE(a->SetDestination({4, 0, -4}));
  engine().RunFor(1.0);
  EXPECT_NEAR(go->transform()->Position().x, -4.f + 2.f - 2.f * 2.f / (2 * 8.f), 0.1f);
  EXPECT_NEAR(glm::length(a->velocity()), 2.f, 0.05f) << "the speed set while inactive holds";

  // Moving the object in code warps the agent.
  go->transform()->SetPosition({0, 0, 5});
  Frames(2);
  EXPECT_LT(Flat(a->nextPosition(), {0, 0, 5}), 0.2f);
  Destroy(go);
  Frames(2);
  EXPECT_EQ(engine().Module<NavigationModule>()->CrowdAgentCount(), 0u);
}

TEST_F(NavigationTest, LargeLevelsAreTiledAndWalkedAcross) {
  NavMeshSurface* s = Floor(60, 32);
  EXPECT_GE(s->TileCount(), 9);
  NavMeshAgent* a = Agent({-25, 0, -25}, 8);
  a->SetAcceleration(20);
  ASSERT_TRUE(a->SetDestination({25, 0, 25}));
  EXPECT_TRUE(engine().RunUntil([&] { return Flat(a->transform()->Position(), {25, 0, 25}) < 0.3f; }, 20));
}

TEST_F(NavigationTest, CrowdOfAgentsPassEachOtherAndGrowsBeyondItsFirstSize) {
  Floor(40);
  std::vector<NavMeshAgent*> left, right;
  for (int i = 0; i < 150; ++i) {
    const float z = static_cast<float>(i % 15) * 1.2f - 8.4f;
    const float x = 8.f + static_cast<float>(i / 15) * 1.2f;
    left.push_back(Agent({-x, 0, z}));
    right.push_back(Agent({x, 0, z}));
  }
  EXPECT_EQ(engine().Module<NavigationModule>()->CrowdAgentCount(), 300u);
  for (auto* a : left) a->SetDestination(a->transform()->Position() * Vec3(-1, 1, 1));
  for (auto* a : right) a->SetDestination(a->transform()->Position() * Vec3(-1, 1, 1));
  engine().RunFor(15);
  int crossed = 0;
  for (auto* a : left) crossed += a->transform()->Position().x > 0;
  for (auto* a : right) crossed += a->transform()->Position().x < 0;
  EXPECT_GT(crossed, 270);
  float closest = 1e9f;
  for (size_t i = 0; i < left.size(); i += 7)
    for (auto* b : right) closest = std::min(closest, Flat(left[i]->transform()->Position(), b->transform()->Position()));
  EXPECT_GT(closest, 0.5f) << "avoidance keeps them apart";
}

namespace {
// Fills the stack below the caller with `byte`, as whatever ran there before would leave it.
[[gnu::noinline]] void FillStack(unsigned char byte) {
  volatile unsigned char junk[64 * 1024];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = byte;
}
}  // namespace

// Two packed groups meeting head on (agents walking in a crowd), walked twice, each time with
// other leftovers on the stack before every frame: steering reads nothing it did not write, so
// everyone ends in the same place.
TEST_F(NavigationTest, CrowdsWalkTheSameWhateverTheStackHeld) {
  auto walk = [&](unsigned char byte) {
    engine_ = std::make_unique<Engine>();
    Floor(30);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 40; ++i) {
      const float side = i % 2 ? 1.f : -1.f;
      const Vec3 at(side * (4.f + static_cast<float>(i / 10) * 0.9f), 0, static_cast<float>((i / 2) % 5) * 0.9f - 1.8f);
      agents.push_back(Agent(at));
      agents.back()->SetDestination(at * Vec3(-1, 1, 1));
    }
    std::vector<Vec3> end;
    for (int f = 0; f < 240; ++f) {
      FillStack(byte);
      engine().Step(1.0 / 60);
    }
    for (auto* a : agents) end.push_back(a->transform()->Position());
    return end;
  };
  const std::vector<Vec3> zeros = walk(0x00), ones = walk(0xff), other = walk(0x3f);
  for (size_t i = 0; i < zeros.size(); ++i) {
    EXPECT_EQ(zeros[i], ones[i]) << "agent " << i;
    EXPECT_EQ(zeros[i], other[i]) << "agent " << i;
  }
}

// The row's offset across the walkers' way: where each walker meets a standing agent decides whether
// avoidance alone would leave it waiting in front of one for good.
class RowOfStandingAgents : public NavigationTest, public testing::WithParamInterface<float> {};

TEST_P(RowOfStandingAgents, WalkersGoAroundThem) {
  Floor(30);
  // A row of agents standing 3 m apart across the walkers' way, long enough to rest; every other
  // walker heads straight at one of them.
  std::vector<NavMeshAgent*> standing, walkers;
  for (int i = 0; i < 5; ++i) standing.push_back(Agent({0, 0, static_cast<float>(i) * 3.f - 6.f + GetParam()}));
  engine().RunFor(1.0);
  for (int i = 0; i < 8; ++i) walkers.push_back(Agent({-8, 0, static_cast<float>(i) * 1.5f - 5.25f}));
  for (auto* w : walkers) ASSERT_TRUE(w->SetDestination(w->transform()->Position() * Vec3(-1, 1, 1)));
  float closest = 1e9f;
  const bool through = engine().RunUntil(
      [&] {
        for (auto* w : walkers)
          for (auto* s : standing) closest = std::min(closest, Flat(w->transform()->Position(), s->transform()->Position()));
        for (auto* w : walkers)
          if (w->transform()->Position().x < 7.5f) return false;
        return true;
      },
      20);
  EXPECT_TRUE(through) << "every walker got past the row";
  EXPECT_GT(closest, 0.8f) << "radii 0.5: nobody walked through a standing agent";
  // Standing agents keep still once the walkers are gone, and start at once when sent off.
  engine().RunFor(1.0);
  const Vec3 before = standing[2]->transform()->Position();
  engine().RunFor(1.0);
  EXPECT_LT(Flat(standing[2]->transform()->Position(), before), 1e-4f);
  ASSERT_TRUE(standing[2]->SetDestination({0, 0, 12}));
  engine().RunFor(0.5);
  EXPECT_GT(glm::length(standing[2]->velocity()), 1.f);
}
INSTANTIATE_TEST_SUITE_P(Navigation, RowOfStandingAgents, testing::Values(0.f, 0.05f, 0.1f, 0.15f, 0.2f, 0.3f, -0.1f, -0.2f));

// Agents standing still long enough rest out of the crowd's steps; whatever happens to them or their
// objects then must still reach them.
TEST_F(NavigationTest, RestingAgentsFollowTheirObjectsAndStartWhenSent) {
  NavMeshSurface* s = Floor(20);
  NavMeshAgent* a = Agent({-3, 0, 0});
  GameObject* carrier = GameObject::Create("Carrier");
  carrier->transform()->SetPosition({3, 0, 3});
  GameObject* carried = GameObject::Create("Carried", carrier->transform());
  carried->transform()->SetLocalPosition({1, 0, 0});
  NavMeshAgent* c = carried->AddComponent<NavMeshAgent>();
  ASSERT_TRUE(c->isOnNavMesh());
  auto rest = [&] { engine().RunFor(0.5); };
  rest();

  // A turn in code moves nobody; a move puts the agent there, also a move of the object's parent.
  a->transform()->SetRotation(math::Euler(0, 90, 0));
  Frames(3);
  EXPECT_LT(Flat(a->nextPosition(), {-3, 0, 0}), 1e-3f);
  a->transform()->SetPosition({-4, 0, 2});
  carrier->transform()->SetPosition({3, 0, -3});
  Frames(2);
  EXPECT_LT(Flat(a->nextPosition(), {-4, 0, 2}), 1e-3f);
  EXPECT_LT(Flat(c->nextPosition(), {4, 0, -3}), 1e-3f);
  rest();
  carrier->transform()->SetRotation(math::Euler(0, 90, 0));
  Frames(2);
  EXPECT_LT(Flat(c->nextPosition(), {3, 0, -4}), 1e-3f) << "turning the parent swings the child round";

  // A new mesh under resting agents, then moves and a destination.
  rest();
  ASSERT_TRUE(s->BuildNavMesh());
  rest();
  a->transform()->SetPosition({-2, 0, -2});
  Frames(2);
  EXPECT_LT(Flat(a->nextPosition(), {-2, 0, -2}), 1e-3f);
  rest();
  ASSERT_TRUE(a->SetDestination({6, 0, -2}));
  engine().RunFor(0.5);
  EXPECT_GT(glm::length(a->velocity()), 1.f);

  // A resting agent taken off its object leaves the object to code.
  rest();
  Destroy(c);
  Frames(2);
  const Vec3 local = carried->transform()->LocalPosition();
  carrier->transform()->SetPosition({0, 0, 6});
  Frames(2);
  EXPECT_EQ(carried->transform()->LocalPosition(), local);
  EXPECT_EQ(engine().Module<NavigationModule>()->CrowdAgentCount(), 1u);
}

// Warp puts the agent where it is told; the object goes along only while the agent moves it.
TEST_F(NavigationTest, WarpPutsTheAgentThereAndItsObjectOnlyWhenTheAgentMovesIt) {
  Floor(20);
  for (const bool moves_object : {true, false}) {
    NavMeshAgent* a = Agent({-2, 0, 0});
    a->SetUpdatePosition(moves_object);
    ASSERT_TRUE(a->Warp({3, 0.5f, 4}));
    EXPECT_LT(Flat(a->nextPosition(), {3, 0, 4}), 1e-3f) << moves_object;
    EXPECT_LT(Flat(a->transform()->Position(), moves_object ? Vec3(3, 0, 4) : Vec3(-2, 0, 0)), 1e-3f) << moves_object;
    Frames(2);
    EXPECT_LT(Flat(a->nextPosition(), {3, 0, 4}), 1e-3f) << moves_object;
    Destroy(a->gameObject());
  }
}

TEST_F(NavigationTest, TheSameDestinationIsFoundAgainOnANewMesh) {
  NavMeshSurface* s = Floor(20);
  NavMeshAgent* a = Agent({-5, 0, 0});
  ASSERT_TRUE(a->SetDestination({5, 0, 0}));
  EXPECT_LT(Flat(a->destination(), {5, 0, 0}), 0.1f);
  // A block now stands on the point: the destination moves to the mesh beside it.
  Block("Block", {5, 1, 0}, {2, 2, 2}, "Obstacle");
  ASSERT_TRUE(s->BuildNavMesh());
  ASSERT_TRUE(a->SetDestination({5, 0, 0}));
  EXPECT_GT(Flat(a->destination(), {5, 0, 0}), 0.9f);
}

TEST_F(NavigationTest, LevelTemplateBuildsItsMeshForTheFirstAgentThatAsks) {
  GameObject* level = Instantiate(*Resources::RequireTemplate("Navigation/Level"));
  auto* walker = level->transform()->Find("Guard")->gameObject()->GetComponent<Walker>();
  EXPECT_TRUE(walker->accepted);
  auto* surface = level->GetComponent<NavMeshSurface>();
  EXPECT_TRUE(surface->IsBuilt());
  auto* agent = walker->agent.Get();
  EXPECT_TRUE(engine().RunUntil([&] { return agent->remainingDistance() <= 0.3f && agent->hasPath(); }, 20));

  // The level goes: its mesh goes with it, and agents elsewhere are left off the mesh, unharmed.
  NavMeshAgent* stray = Agent({1, 0, 5});
  EXPECT_TRUE(stray->isOnNavMesh());
  Destroy(level);
  Frames(2);
  EXPECT_FALSE(NavMesh::Exists());
  EXPECT_FALSE(stray->isOnNavMesh());
  EXPECT_FALSE(stray->SetDestination({0, 0, 0}));
}

// How a second agent comes to overlap one that rests at (1.5, 0, 1.5): by growing next to it, by being
// placed on it, or by walking onto it. The latter two look round with a long range over rows of
// agents standing packed to one side, where the crowd's neighbour search (at most 32 agents read, in
// grid order) fills up before it reaches the one they stand in.
enum class Overlapping { kGrown, kPlaced, kWalkedOnto };

std::string OverlappingName(const testing::TestParamInfo<Overlapping>& info) {
  static const char* const kNames[] = {"Grown", "Placed", "WalkedOnto"};
  return kNames[static_cast<int>(info.param)];
}

class RestingAgentOverlapped : public NavigationTest, public testing::WithParamInterface<Overlapping> {
 protected:
  static float Overlap(NavMeshAgent* a, NavMeshAgent* b) {
    const Vec3 p = a->nextPosition(), q = b->nextPosition();
    return a->radius() + b->radius() - glm::length(Vec2(p.x - q.x, p.z - q.z));
  }
};

TEST_P(RestingAgentOverlapped, WakesAndTheTwoArePushedApart) {
  Floor(30);
  const Vec3 at(1.5f, 0, 1.5f);
  NavMeshAgent* resting = Agent(at, 1.f);  // a short look round: its neighbour search stays complete
  NavMeshAgent* other = nullptr;
  if (GetParam() == Overlapping::kGrown) {
    other = Agent(at + Vec3(1.2f, 0, 0));
  } else {
    for (int i = 0; i < 50; ++i)
      Agent({static_cast<float>(i % 10) * 1.1f - 4.f, 0, -1.1f - static_cast<float>(i / 10) * 1.1f});
  }
  engine().RunFor(0.5);
  switch (GetParam()) {
    case Overlapping::kGrown:
      other->SetRadius(1.f);
      break;
    case Overlapping::kPlaced:
      other = Agent(at + Vec3(0.3f, 0, 0));
      other->SetAcceleration(0.5f);  // looks round 12 radii
      break;
    case Overlapping::kWalkedOnto:
      other = Agent(at + Vec3(0, 0, 6), 2.f);
      other->SetAcceleration(0.5f);
      other->SetObstacleAvoidance(false);
      ASSERT_TRUE(other->SetDestination(at));
      ASSERT_TRUE(engine().RunUntil([&] { return Overlap(resting, other) > 0.05f; }, 10));
      break;
  }
  if (GetParam() != Overlapping::kWalkedOnto) {
    ASSERT_GT(Overlap(resting, other), 0.25f);
  }
  engine().RunFor(2.0);
  EXPECT_LT(Overlap(resting, other), 0.05f);
}
INSTANTIATE_TEST_SUITE_P(Navigation, RestingAgentOverlapped,
                         testing::Values(Overlapping::kGrown, Overlapping::kPlaced, Overlapping::kWalkedOnto),
                         OverlappingName);

}  // namespace
