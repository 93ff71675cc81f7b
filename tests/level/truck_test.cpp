// The truck's driver on its own: the steering rule, the drive, the slow-down after a stop, the
// truck's death, the developer keys and the operations it does not support.
#include "level_game.h"

using namespace game;
using platform::Vec3;

namespace {

struct SteerCase {
  const char* name;
  Vec3 forward;
  Vec3 toTarget;
  float angle;
};

TEST(TruckSteering, TheAngleTowardTheTargetIsSignedByItsSideAndLimited) {
  const Vec3 ahead(0, 0, 1);
  const float pitch10 = 10 * platform::math::kDeg2Rad;
  const SteerCase cases[] = {
      {"straight ahead", ahead, {0, 0, 10}, 0},
      {"ahead, below and above", ahead, {0, -3, 10}, 0},
      {"10 degrees right", ahead, {std::sin(0.1745329f), 0, std::cos(0.1745329f)}, 10},
      {"20 degrees left", ahead, {-std::sin(0.3490658f), 0, std::cos(0.3490658f)}, -20},
      {"45 degrees right: the limit", ahead, {1, 0, 1}, 28},
      {"straight left: the limit", ahead, {-5, 0, 0}, -28},
      {"straight behind: +180, the limit", ahead, {0, 0, -4}, 28},
      {"at the truck's own position: straight", ahead, {0, 2, 0}, 0},
      {"pitched 10 degrees, target ahead: the pitch steers", {0, std::sin(pitch10), std::cos(pitch10)}, {0, 0, 8}, 10},
      {"facing +X, target toward +Z: a left turn", {1, 0, 0}, {0, 0, 1}, -28},
  };
  for (const auto& c : cases) EXPECT_NEAR(TruckMover::SteerAngle(c.forward, c.toTarget), c.angle, 1e-3) << c.name;
}

// A truck on a flat ground with a follow target, no game services.
class TruckTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    level_test::FlatGround({200, 1, 400});
    target_ = platform::GameObject::Create("Target")->transform();
    target_->SetPosition({0, 0, 10});
    truck_ = platform::Instantiate(*platform::Resources::RequireTemplate("Units/Truck"))->GetComponent<TruckUnit>();
    mover_ = truck_->gameObject()->GetComponent<TruckMover>();
    rb_ = truck_->gameObject()->GetComponent<platform::Rigidbody>();
    mover_->SetFollowTarget(target_);
    // The driver alone: the shakes would push the body too.
    platform::Destroy(truck_->gameObject()->GetComponent<ShakeTruck>());
    RunFor(1);  // settles on its wheels
  }
  // Horizontal: the suspension's impulses show in the vertical part of a body on its wheels.
  // Up in the air without gravity, heading for a target straight ahead: nothing but the mover changes
  // the velocity there, so every step shows the value it wrote.
  void DriveInTheAir() {
    rb_->SetUseGravity(false);
    truck_->transform()->SetPosition({0, 50, 0});
    target_->SetPosition({0, 50, 100});
    mover_->StartMove();
    RunFor(0.2);
  }
  float Speed() const {
    const Vec3 v = rb_->velocity();
    return glm::length(Vec3(v.x, 0, v.z));
  }
  platform::WheelCollider* Wheel(const char* name) {
    return truck_->transform()->Find(name)->gameObject()->GetComponent<platform::WheelCollider>();
  }

  platform::Transform* target_ = nullptr;
  TruckUnit* truck_ = nullptr;
  TruckMover* mover_ = nullptr;
  platform::Rigidbody* rb_ = nullptr;
};

TEST_F(TruckTest, ItDrivesAtItsSpeedAlongItsForwardAndSteersOnlyTheFrontWheels) {
  EXPECT_FALSE(mover_->IsMoving().Value());
  EXPECT_LT(Speed(), 0.05f);
  target_->SetPosition({0, 0, 100});
  mover_->StartMove();
  mover_->StartMove();
  EXPECT_TRUE(mover_->IsMoving().Value());
  RunFor(0.5);
  EXPECT_NEAR(Speed(), 300 * 0.02f, 0.1f) << "_speed x the fixed step";
  EXPECT_NEAR(Wheel("WheelFL")->steerAngle(), 0.f, 0.5f);
  target_->SetPosition({20, 0, 40});  // ahead and to the right
  Frames(2);
  EXPECT_GT(Wheel("WheelFL")->steerAngle(), 0.f);
  EXPECT_EQ(Wheel("WheelFL")->steerAngle(), Wheel("WheelFR")->steerAngle());
  EXPECT_EQ(Wheel("WheelRL")->steerAngle(), 0.f);
  RunFor(1.5);
  EXPECT_GT(truck_->transform()->Position().x, 0.5f) << "it turns toward the target";
}

TEST_F(TruckTest, TheSlowDownWritesTheHorizontalVelocityFallingLinearlyForItsDurationThenLeavesTheBody) {
  DriveInTheAir();
  const float start = Speed();
  ASSERT_NEAR(start, 6.f, 0.01f);
  std::vector<float> shares;
  auto record = platform::rx::EveryUpdate([&] { shares.push_back(Speed() / start); });
  engine().Step(0.02);  // one fixed step a frame from here on
  mover_->StopMove();
  EXPECT_FALSE(mover_->IsMoving().Value());
  EXPECT_NEAR(Speed() / start, 1.f, 1e-4) << "the first write is the velocity it had";
  shares.clear();
  for (int i = 0; i < 55; ++i) engine().Step(0.02);
  record.Dispose();
  ASSERT_EQ(shares.size(), 55u);
  for (int i = 0; i < 49; ++i) EXPECT_NEAR(shares[static_cast<size_t>(i)], 1.f - 0.02f * static_cast<float>(i + 1), 1e-4) << i;
  for (size_t i = 49; i < shares.size(); ++i) EXPECT_NEAR(shares[i], 0.02f, 1e-4) << "no write after the 50th";
}

// A truck that brakes while its body dips (hits, bumps) must not be held in that dip: it stays on its
// wheels, above the ground, and drives on.
TEST_F(TruckTest, ASlowDownLeavesTheVerticalVelocityToPhysics) {
  target_->SetPosition({0, 0, 300});
  mover_->StartMove();
  RunFor(1);
  const float rideHeight = truck_->transform()->Position().y;
  rb_->SetVelocity(rb_->velocity() + Vec3(0, -2.5f, 0));
  mover_->StopMove();
  float lowest = rideHeight;
  auto watch = platform::rx::EveryUpdate([&] { lowest = std::min(lowest, truck_->transform()->Position().y); });
  RunFor(1.5);
  watch.Dispose();
  EXPECT_GT(lowest, rideHeight - 0.5f) << "held down by the slow-down";
  EXPECT_LT(Speed(), 0.1f);
  for (const char* w : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) EXPECT_TRUE(Wheel(w)->isGrounded()) << w;
  const float z = truck_->transform()->Position().z;
  mover_->StartMove();
  RunFor(1);
  EXPECT_GT(truck_->transform()->Position().z, z + 3) << "it drives on";
}

TEST_F(TruckTest, AStopReachingAStandingTruckChangesNothing) {
  mover_->StopMove();  // not driving: no slow-down
  rb_->SetVelocity({0, 0, 3});
  engine().Step(0.02);
  EXPECT_GT(rb_->velocity().z, 2.5f);
}

TEST_F(TruckTest, StoppedOnTheGroundItComesToRestWithinItsStopDuration) {
  target_->SetPosition({0, 0, 100});
  mover_->StartMove();
  RunFor(2);
  mover_->StopMove();
  RunFor(1.2);
  EXPECT_LT(Speed(), 0.1f);
  const float z = truck_->transform()->Position().z;
  RunFor(3);
  EXPECT_NEAR(truck_->transform()->Position().z, z, 0.05f) << "its brakes hold it";
}

TEST_F(TruckTest, ItsDeathEndsTheDriveWithinAFrameWithoutASlowDown) {
  DriveInTheAir();
  truck_->TakeDamage(truck_->MaxHP());
  Frames(1);
  EXPECT_FALSE(mover_->IsMoving().Value());
  RunFor(0.5);
  EXPECT_NEAR(Speed(), 6.f, 0.01f) << "the body keeps the velocity it had";
}

TEST_F(TruckTest, TheMKeyStartsItAndTheSKeyStopsIt) {
  target_->SetPosition({0, 0, 100});
  engine().scripted().PressKey(platform::Key::M);
  Frames(1);
  EXPECT_TRUE(mover_->IsMoving().Value());
  RunFor(1);
  engine().scripted().PressKey(platform::Key::S);
  Frames(1);
  EXPECT_FALSE(mover_->IsMoving().Value());
  RunFor(1.5);
  EXPECT_LT(Speed(), 0.1f);
}

TEST_F(TruckTest, ItIsNotSentToPoints) {
  IMovable* m = mover_;
  EXPECT_THROW(m->StartMove(Vec3(1, 0, 1)), NotImplementedError);
  EXPECT_THROW(m->MoveToPoint(Vec3(1, 0, 1)), NotImplementedError);
  EXPECT_THROW(m->MoveToPointForce(Vec3(1, 0, 1)), NotImplementedError);
  EXPECT_FALSE(mover_->IsMoving().Value());
}

TEST_F(TruckTest, ASlowDownOutlivesItsTruckHarmlessly) {
  mover_->StartMove();
  RunFor(0.5);
  const size_t routines = world().routines().Count();
  mover_->StopMove();
  ASSERT_EQ(world().routines().Count(), routines + 1) << "the 1 s slow-down runs";
  platform::Destroy(truck_->gameObject());
  RunFor(0.1);
  // Long before its second is up, the slow-down has found the body gone and ended.
  EXPECT_EQ(world().routines().Count(), routines);
}

}  // namespace
