// Bullets and their factory: the flight along the height curve, the hits, the pools that take a bullet
// back 1 s after a hit, and the weapons' cooldown, magazine and reload.
#include "combat/weapons/weapon_base.h"
#include "fight_support.h"

using namespace game;
using platform::Vec3;

namespace {

class Bullets : public combat_test::FightTest {
 protected:
  // Gives a bullet ready for MoveTo. It is switched off while Construct sets its start, kind and
  // damage, so it becomes active only with its new values, whether the factory made it or took it
  // from a pool.
  BulletBase* Fire(BulletType kind, const Vec3& from, int damage = 30) {
    BulletBase* b = factory().GetBullet(kind);
    b->gameObject()->SetActive(false);
    b->Construct(from, kind, damage);
    b->gameObject()->SetActive(true);
    return b;
  }
  // Compares by distance, with 0.1 mm allowed for float rounding. On failure it prints a, the
  // position found.
  static void ExpectNear(const Vec3& a, const Vec3& b, const std::string& what) {
    EXPECT_LT(glm::length(a - b), 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ")";
  }
};

TEST_F(Bullets, APointFlightRisesByTheCurveTimesProgressAndStopsShortOfItsEnd) {
  BulletBase* b = Fire(BulletType::Simple, Vec3(0));
  // Two settings assets have the kind Simple, and the second points to the grenade template, so
  // the cast fails if the later one wins.
  ASSERT_TRUE(dynamic_cast<SimpleBullet*>(b)) << "the first settings asset of the kind counts";
  b->MoveTo(Vec3(8, 0, 0));
  // Frame k places the bullet at progress p = (k - 1) / 8: x = 8p, lift = curve 1 x 2 m x p.
  struct At {
    int frame;
    Vec3 position;
  } const at[] = {{1, {0, 0, 0}}, {2, {1, 0.25f, 0}}, {5, {4, 1, 0}}, {8, {7, 1.75f, 0}}, {9, {7, 1.75f, 0}}};
  int frame = 0;
  for (const At& a : at) {
    // The table holds absolute frames, so only the difference is stepped: 1, 1, 3, 3 and 1. At
    // frame 9 progress reaches 1 and the flight ends without a last move, which leaves the bullet
    // at x = 7 and not 8.
    Step(a.frame - frame);
    frame = a.frame;
    ExpectNear(b->transform()->Position(), a.position, "frame " + std::to_string(a.frame));
  }
  EXPECT_FALSE(b->IsFlying());
  EXPECT_EQ(pulses_, std::vector<std::string>{"heavy"}) << "a plain bullet's point hit only pulses";
  // Two seconds, twice the time after which a bullet that hit a unit goes back to its pool.
  Step(16);
  EXPECT_TRUE(b->gameObject()->activeSelf()) << "never released: it stays where it landed";
  EXPECT_EQ(factory().IdleCount(BulletType::Simple), 0);
  EXPECT_NE(factory().GetBullet(BulletType::Simple), b) << "its pool makes a new one";
}

TEST_F(Bullets, AHomingBulletFollowsItsUnitHitsItAndReturnsToItsPoolOneSecondLater) {
  UnitBase* target = Spawn("Test/Enemy", Vec3(0, 0, 8));
  BulletBase* b = Fire(BulletType::Simple, Vec3(0));
  b->MoveTo(target);
  Vec3 lastSeen{};
  for (int i = 0; i < 8; ++i) {
    // The unit moves before the frame is stepped, so the bullet aims at the new position in that
    // same frame.
    target->transform()->SetPosition(target->transform()->Position() + Vec3(1, 0, 0));
    lastSeen = target->transform()->Position();
    Step();
  }
  // The last step, at p = 7/8, aimed at where the unit stood then, lifted by the curve's last value.
  ExpectNear(b->transform()->Position(), (lastSeen + Vec3(0, 2, 0)) * 0.875f, "last step");
  EXPECT_EQ(target->HP().Value(), 100);
  // Progress reaches 1 in this ninth frame. The hit takes the default damage of 30 from 100 and
  // leaves 70.
  Step();
  EXPECT_EQ(target->HP().Value(), 70);
  EXPECT_EQ(pulses_, std::vector<std::string>{"heavy"});
  // Seven frames are 0.875 s, just short of the release. The single step after these checks
  // completes the second.
  Step(7);
  EXPECT_EQ(factory().IdleCount(BulletType::Simple), 0) << "lingers 1 s with its effect";
  EXPECT_TRUE(b->gameObject()->activeSelf());
  Step();
  EXPECT_EQ(factory().IdleCount(BulletType::Simple), 1);
  EXPECT_FALSE(b->gameObject()->activeSelf());
  EXPECT_EQ(factory().GetBullet(BulletType::Simple), b) << "the same bullet, handed out inactive";
  EXPECT_FALSE(b->gameObject()->activeSelf());
}

TEST_F(Bullets, ABulletGoesBackToThePoolOfTheKindItCountsAs) {
  UnitBase* target = Spawn("Test/Enemy", Vec3(0, 0, 4));
  BulletBase* b = Fire(BulletType::Simple, Vec3(0));
  b->Construct(Vec3(0), BulletType::RocketTank, 10);  // as the tank's weapon re-makes what it takes
  b->MoveTo(target);
  // Twenty frames cover the flight, the hit in frame 9 and the release one second later, in frame
  // 17.
  Step(20);
  EXPECT_EQ(factory().IdleCount(BulletType::Simple), 0);
  EXPECT_EQ(factory().IdleCount(BulletType::RocketTank), 1);
  EXPECT_EQ(factory().GetBullet(BulletType::RocketTank), b);
}

TEST_F(Bullets, AfterALevelLoadABulletOfTheLevelBeforeIsNeverHandedOutAgain) {
  UnitBase* target = Spawn("Test/Enemy", Vec3(0, 0, 4));
  BulletBase* b = Fire(BulletType::Simple, Vec3(0));
  b->MoveTo(target);
  Step(10);  // hit, lingering
  // The bullet hit in frame 9 and is due back in frame 17. The load comes between the two, so the
  // release reaches a factory that has already moved on to the new level.
  bus_.BroadcastLevelLoaded();
  Step(10);  // its release arrives
  EXPECT_EQ(factory().IdleCount(BulletType::Simple), 0);
  EXPECT_NE(factory().GetBullet(BulletType::Simple), b);
}

// The sphere has a radius of 3 m around (0, 0, 10). The near unit loses 20 once and the armoured
// one 20 for each of its two colliders. The far unit's box starts 4.5 m away, and the friend is
// inside the sphere but on the PlayerUnit layer.
TEST_F(Bullets, AGrenadeDamagesEveryColliderOfItsLayersAroundTheAimedPoint) {
  UnitBase* near = Spawn("Test/Enemy", Vec3(1, 0, 10));
  UnitBase* armoured = Spawn("Test/ArmouredEnemy", Vec3(-1, 0, 10));
  UnitBase* far = Spawn("Test/Enemy", Vec3(5, 0, 10));
  UnitBase* friendly = Spawn("Test/Friend", Vec3(0, 0, 11));
  Step();
  BulletBase* g = Fire(BulletType::Grenade, Vec3(0), 20);
  g->MoveTo(Vec3(0, 0, 10));
  // The grenade flies 0.5 s, which is four frames, and goes off in the fifth. The eight frames
  // stepped later are the second before it returns to its pool.
  Step(5);
  EXPECT_EQ(near->HP().Value(), 80);
  EXPECT_EQ(armoured->HP().Value(), 60) << "once per collider in the sphere";
  EXPECT_EQ(far->HP().Value(), 100);
  EXPECT_EQ(friendly->HP().Value(), 100) << "not on the grenade's layers";
  EXPECT_EQ(pulses_, std::vector<std::string>{"heavy"});
  Step(8);
  EXPECT_EQ(factory().IdleCount(BulletType::Grenade), 1);
}

// ---- weapons ------------------------------------------------------------------------------------

class Weapons : public combat_test::FightTest {
 protected:
  // The numbers are magazine size, cooldown and reload, the times in seconds. They are multiples
  // of 1/8 s, so each ends exactly on a frame.
  void WriteMore(const testing_support::DataCopy& data) const override {
    data.Write("Test/Gun3", combat_test::GunTemplate("Pistol", 3, 0.25f, 0.5f));
    data.Write("Test/Gun1", combat_test::GunTemplate("Pistol", 1, 0, 0));
    data.Write("Test/Gun5", combat_test::GunTemplate("Pistol", 5, 0.25f, 1.0f));
    data.Write("Test/TankGun", combat_test::GunTemplate("TankWeapon", 2, 0.25f, 0.25f));
  }
};

TEST_F(Weapons, CooldownMagazineAndReloadDecideWhichShotsFire) {
  struct Case {
    const char* gun;
    std::vector<int> fired;  // frames at which a shot went off (two tried every frame)
    std::vector<int> pulsed;
    const char* pulse;
  } const cases[] = {
      // A flag holds for one frame plus its seconds: 3 frames of cooldown, 5 of reload. The magazine is
      // never refilled, so from the third shot on every shot reloads.
      {"Test/Gun3", {0, 3, 6, 11, 16}, {6, 11, 16}, "medium"},
      {"Test/Gun1", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, "medium"},
      {"Test/Gun5", {0, 3, 6, 9, 12}, {12}, "medium"},
      {"Test/TankGun", {0, 3, 6, 9, 12, 15, 18}, {3, 6, 9, 12, 15, 18}, "heavy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gun);
    UnitBase* target = Spawn("Test/Enemy", Vec3(0, 0, 30));
    auto* gun = Spawn<WeaponBase>(c.gun);
    pulses_.clear();
    std::vector<int> fired, pulsed;
    // A shot is recognised by the magazine going down by one. It goes on down past zero: Gun3
    // fires five times and ends at -2.
    int expectedMagazine = gun->MaxMagazine();
    for (int frame = 0; frame < 20; ++frame) {
      // Taken after the last Step and compared before the next, so only pulses made by Shot itself
      // are counted. Those of bullets landing during Step are left out.
      const size_t before = pulses_.size();
      gun->Shot(target);
      gun->Shot(target);  // the second in a frame is always dropped
      if (gun->CurrentMagazine() != expectedMagazine) {
        EXPECT_EQ(gun->CurrentMagazine(), expectedMagazine - 1) << "frame " << frame;
        expectedMagazine = gun->CurrentMagazine();
        fired.push_back(frame);
      }
      for (size_t i = before; i < pulses_.size(); ++i) {
        EXPECT_EQ(pulses_[i], c.pulse);
        pulsed.push_back(frame);
      }
      Step();
    }
    EXPECT_EQ(fired, c.fired);
    EXPECT_EQ(pulsed, c.pulsed);
    platform::Destroy(target->gameObject());
    platform::Destroy(gun->gameObject());
    // These 1.5 s are longer than a bullet's 1 s flight, so the shots of one gun have landed
    // before the next gun is tried.
    Step(12);
  }
}

TEST_F(Weapons, TheTankGunAimsWhereItsTargetStoodAtTheShot) {
  UnitBase* target = Spawn("Test/Enemy", Vec3(0, 0, 6));
  auto* gun = Spawn<WeaponBase>("Test/TankGun");
  gun->Shot(target);
  // Kept before the unit starts to move 2 m a frame, as the bullet must go to this point and not
  // follow the unit.
  const Vec3 aimed = target->transform()->Position();
  for (int i = 0; i < 9; ++i) {
    target->transform()->SetPosition(target->transform()->Position() + Vec3(2, 0, 0));
    Step();
  }
  EXPECT_EQ(target->HP().Value(), 100) << "a plain bullet's point hit does no damage";
  BulletBase* landed = nullptr;
  for (auto* root : world().Roots())
    if (auto* b = root->GetComponent<BulletBase>()) landed = b;
  ASSERT_NE(landed, nullptr);
  // The gun's template asks for a Simple bullet, so this kind can only come from the tank weapon
  // making the bullet anew.
  EXPECT_EQ(landed->TypeOfBullet(), BulletType::RocketTank);
  // The muzzle is at (0, 1, 0) and the lifted aim at (0, 2, 6). Seven eighths of the way between
  // them is (0, 1.875, 5.25), where the last frame of flight left the bullet.
  EXPECT_LT(glm::length(landed->transform()->Position() - (Vec3(0, 1, 0) + (aimed + Vec3(0, 2, 0) - Vec3(0, 1, 0)) * 0.875f)),
            1e-3f);
}

}  // namespace
