// Unit movement on a navigation mesh: following, heading, steering once, stopping, death and the win.
#include "combat/ai/ai_controller.h"
#include "combat_fixture.h"
#include "level/level_game.h"
#include "platform/navigation/navigation.h"

using namespace game;
using platform::Vec3;

namespace {

class Mover : public combat_test::UnitTest {
 protected:
  // The ground is parented under the object with the surface before any frame runs, and the unit
  // is spawned on top. The closing assertion stops a test early if its agent found no mesh, since
  // the destination checks would mean nothing then.
  void SetUp() override {
    UnitTest::SetUp();
    auto* level = platform::GameObject::Create("Level");
    auto* surface = level->AddComponent<platform::NavMeshSurface>();
    surface->layerMask = platform::LayerMask::Of({"Ground"});
    level_test::FlatGround({60, 1, 60})->transform()->SetParent(level->transform());
    unit_ = Spawn("Units/Player/Newbie");
    // The mover on its own: the unit's AI would stop it as well when the unit dies.
    platform::Destroy(unit_->gameObject()->GetComponent<AIController>());
    mover_ = unit_->gameObject()->GetComponent<UnitMover>();
    agent_ = unit_->gameObject()->GetComponent<platform::NavMeshAgent>();
    target_ = platform::GameObject::Create("Target")->transform();
    target_->SetPosition({10, 0, 0});
    Frames(2);
    ASSERT_TRUE(agent_->isOnNavMesh());
  }
  // Advances physics in fixed steps of 0.02 s, so Steps(30) is 0.6 s of movement.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine().Step(0.02);
  }
  float DistanceToDestination(const Vec3& p) const { return platform::math::Distance(agent_->destination(), p); }

  UnitBase* unit_ = nullptr;
  UnitMover* mover_ = nullptr;
  platform::NavMeshAgent* agent_ = nullptr;
  platform::Transform* target_ = nullptr;
};

// The priority is drawn, so only its half-open range can be checked: 40 may occur, 60 may not.
TEST_F(Mover, ItDrawsItsAvoidancePriorityFromItsRange) {
  EXPECT_GE(agent_->avoidancePriority(), 40);
  EXPECT_LT(agent_->avoidancePriority(), 60);
}

TEST_F(Mover, FollowingRefreshesTheDestinationEveryPhysicsStep) {
  mover_->SetFollowTarget(target_);
  mover_->StartMove();
  Steps(3);
  EXPECT_LT(DistanceToDestination({10, 0, 0}), 0.2f);
  // The target moves after StartMove, and a single step must pick that up. A mover that read the
  // position only once at the start would keep heading for x = 10.
  target_->SetPosition({-8, 0, 5});
  Steps(1);
  EXPECT_LT(DistanceToDestination({-8, 0, 5}), 0.2f);
  Steps(20);
  EXPECT_GT(mover_->Speed().Value(), 0.5f);
}

TEST_F(Mover, AStartDropsTheMovementBeforeIt) {
  mover_->StartMove(Vec3(0, 0, 12));
  Steps(2);
  EXPECT_LT(DistanceToDestination({0, 0, 12}), 0.2f);
  // The earlier walk is still under way here. Were it left running beside the follow, it could set
  // the destination back to z = 12.
  mover_->SetFollowTarget(target_);
  mover_->StartMove();
  Steps(2);
  EXPECT_LT(DistanceToDestination({10, 0, 0}), 0.2f) << "only the follow target is followed";
}

TEST_F(Mover, SteeringOnceLeavesNoMovementBehind) {
  mover_->SetFollowTarget(target_);
  mover_->StartMove();
  Steps(2);
  mover_->StopMove();
  EXPECT_TRUE(agent_->isStopped());
  // Takes effect within the call: the stopped flag is cleared and the destination set before any
  // step runs. The target is moved afterwards so that a surviving follow would give itself away.
  mover_->MoveToPointForce(Vec3(0, 0, -10));
  EXPECT_FALSE(agent_->isStopped());
  EXPECT_LT(DistanceToDestination({0, 0, -10}), 0.2f);
  target_->SetPosition({20, 0, 20});
  Steps(5);
  EXPECT_LT(DistanceToDestination({0, 0, -10}), 0.2f) << "the follow ended";
}

TEST_F(Mover, StoppingHaltsTheAgentAndZeroesTheSpeed) {
  mover_->StartMove(Vec3(0, 0, 12));
  Steps(30);
  ASSERT_GT(mover_->Speed().Value(), 0.f);
  mover_->StopMove();
  EXPECT_EQ(mover_->Speed().Value(), 0.f);
  EXPECT_TRUE(agent_->isStopped());
  // A second stop on a halted unit must change nothing.
  mover_->StopMove();
  EXPECT_EQ(mover_->Speed().Value(), 0.f);
  EXPECT_TRUE(agent_->isStopped());
}

TEST_F(Mover, ADeadUnitIsHaltedAtItsNextStepAndNeverMovedAgain) {
  mover_->StartMove(Vec3(0, 0, 12));
  Steps(30);
  const float speed = mover_->Speed().Value();
  unit_->TakeDamage(1000);
  // The mover notices the death in its own step, so one is needed before the agent stands. Unlike
  // StopMove, this halt does not zero Speed(), so a reader of the speed may see a dead unit as
  // still walking.
  Steps(1);
  EXPECT_TRUE(agent_->isStopped());
  EXPECT_EQ(mover_->Speed().Value(), speed) << "the speed keeps its last sample";
  mover_->MoveToPointForce(Vec3(5, 0, 5));
  mover_->StartMove(Vec3(5, 0, 5));
  EXPECT_TRUE(agent_->isStopped());
  // The destination is still the one set in life, which shows that both calls after the death were
  // turned away and not merely left without motion.
  EXPECT_LT(DistanceToDestination({0, 0, 12}), 0.2f);
}

TEST_F(Mover, AfterTheWinNoDestinationIsSet) {
  mover_->StartMove(Vec3(0, 0, 12));
  Steps(2);
  bus_.BroadcastPlayerWin();
  // Checked without a step: the win halts the agent during the broadcast. The three calls below
  // then try each way of giving a destination.
  EXPECT_TRUE(agent_->isStopped());
  mover_->MoveToPointForce(Vec3(5, 0, 5));
  mover_->SetFollowTarget(target_);
  mover_->StartMove();
  Steps(3);
  EXPECT_LT(DistanceToDestination({0, 0, 12}), 0.2f);
}

TEST_F(Mover, AnInactiveUnitsAgentIsLeftAlone) {
  mover_->StartMove(Vec3(0, 0, 12));
  Steps(2);
  unit_->gameObject()->SetActive(false);
  mover_->StopMove();
  // StartMove left the flag cleared, and StopMove on an inactive object does not reach the agent
  // to set it.
  EXPECT_FALSE(agent_->isStopped());
}

TEST_F(Mover, WithoutAUnitBesideItAMoverSetsNoDestination) {
  auto* go = platform::GameObject::Create("Crate");
  go->AddComponent<platform::NavMeshAgent>();
  auto* mover = go->AddComponent<UnitMover>();
  auto* agent = go->GetComponent<platform::NavMeshAgent>();
  Frames(2);
  // Taken after the agent has settled, so the final check compares with whatever it held by
  // itself.
  const Vec3 before = agent->destination();
  mover->StartMove(Vec3(5, 0, 5));
  mover->MoveToPointForce(Vec3(5, 0, 5));
  // Set by hand after the two point moves, so that the cleared flag below can only come from
  // starting the follow.
  agent->SetStopped(true);
  mover->SetFollowTarget(target_);
  mover->StartMove();
  EXPECT_FALSE(agent->isStopped()) << "the follow still clears the stopped flag";
  Steps(3);
  EXPECT_LT(platform::math::Distance(agent->destination(), before), 0.2f);
}

}  // namespace
