// The truck's shakes, seen in its body's vertical speed: the truck hangs in the air without gravity,
// every blast comes straight from below (no random offset), so each one adds a known upward speed and
// the count of blasts can be read off the velocity.
#include "level_game.h"
#include "platform/animation/particles.h"

using namespace game;

namespace {

constexpr float kMass = 1500, kRadius = 6, kComHeight = 0.7f;
// The upward speed one blast of `force` gives the truck (impulse from below its centre of mass).
float Kick(float force) { return force * (1 - kComHeight / kRadius) / kMass; }

class ShakeTruckTest : public testing_support::GameTest {
 protected:
  std::string ResourceRoot() const override {
    data_.Write("Test/ShakenTruck", {
        {"name", "Rig"},
        {"children", {{{"template", "Units/Truck"}, {"name", "Truck"},
                       {"overrides", {{"#ShakeTruck", {{"_maxRandomDistance", 0}}}}}}}},
    });
    return data_.Root();
  }
  void SetUp() override {
    GameTest::SetUp();
    level_test::FlatGround({200, 1, 400});
    target_ = platform::GameObject::Create("Target")->transform();
    auto* rig = platform::Instantiate(*platform::Resources::RequireTemplate("Test/ShakenTruck"));
    truck_ = rig->GetComponentInChildren<TruckUnit>();
    mover_ = truck_->gameObject()->GetComponent<TruckMover>();
    rb_ = truck_->gameObject()->GetComponent<platform::Rigidbody>();
    mover_->SetFollowTarget(target_);
    RunFor(1);  // settles on its wheels, after the hit shake every new truck gets
    rb_->SetUseGravity(false);
    truck_->transform()->SetPosition({0, 50, 0});
    target_->SetPosition({0, 50, 1000});
    rb_->SetVelocity({0, 0, 0});
    Frames(1);
  }
  float Blasts(float force) const { return rb_->velocity().y / Kick(force); }
  platform::GameObject* Part(const char* path) const { return truck_->transform()->Find(path)->gameObject(); }
  platform::ParticleSystem* Smoke() const { return Part("Smoke")->GetComponent<platform::ParticleSystem>(); }

  mutable testing_support::DataCopy data_{"shake"};
  platform::Transform* target_ = nullptr;
  TruckUnit* truck_ = nullptr;
  TruckMover* mover_ = nullptr;
  platform::Rigidbody* rb_ = nullptr;
};

constexpr float kRoad = 600, kHit = 900, kDie = 15000;  // the truck template's forces

TEST_F(ShakeTruckTest, WhileDrivingTheRoadShakesComeOncePerPeriodStartingOnePeriodIn) {
  EXPECT_NEAR(Blasts(kRoad), 0, 1e-3);
  mover_->StartMove();
  RunFor(0.7);  // the period is 0.8 s
  EXPECT_NEAR(Blasts(kRoad), 0, 1e-3);
  RunFor(1.8);  // 2.5 s in: shakes at 0.8, 1.6 and 2.4 s
  EXPECT_NEAR(Blasts(kRoad), 3, 0.02);
  mover_->StopMove();
  const float after = rb_->velocity().y;
  RunFor(2);
  // The slow-down scales the whole velocity; no shake adds to it once the truck has stopped.
  EXPECT_LE(rb_->velocity().y, after + 1e-3);
}

TEST_F(ShakeTruckTest, ATruckThatStopsWithinOnePeriodIsNeverShakenByTheRoad) {
  mover_->StartMove();
  RunFor(0.5);
  mover_->StopMove();
  RunFor(2);
  EXPECT_NEAR(rb_->velocity().y, 0, 1e-3);
}

TEST_F(ShakeTruckTest, HitsInOneFrameShakeOnceAndAKillingHitRunsTheDeathInstead) {
  truck_->TakeDamage(10);
  truck_->TakeDamage(10);
  Frames(1);
  EXPECT_NEAR(Blasts(kHit), 1, 0.02);
  EXPECT_TRUE(Part("Model/Windscreen")->activeSelf());
  EXPECT_FALSE(Smoke()->isPlaying());

  rb_->SetVelocity({0, 0, 0});
  truck_->TakeDamage(truck_->MaxHP());
  Frames(1);
  // One death blast (gravity is back on, so at most a step of falling is taken off), no hit shake.
  EXPECT_NEAR(rb_->velocity().y, Kick(kDie), 0.25f);
  EXPECT_TRUE(rb_->useGravity());
  EXPECT_FALSE(rb_->isKinematic());
  EXPECT_FALSE(Part("Model/Windscreen")->activeSelf());
  EXPECT_TRUE(Smoke()->isPlaying());
}

TEST_F(ShakeTruckTest, TheEKeyBlastsALivingTruckWithoutTheRestOfTheDeath) {
  engine().scripted().PressKey(platform::Key::E);
  Frames(1);
  EXPECT_NEAR(Blasts(kDie), 1, 0.02);
  EXPECT_TRUE(Smoke()->isPlaying());
  EXPECT_TRUE(Part("Model/Windscreen")->activeSelf());
  EXPECT_FALSE(rb_->useGravity());
  EXPECT_FALSE(truck_->IsDie().Value());
}

}  // namespace
