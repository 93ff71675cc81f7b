// Fights on a bare scene: test bullets, guns and target dummies written into a private copy of the
// bundled data, a real bullet factory on its own "TestBullets" folder, and frames of exactly 1/8 s so
// that flights, cooldowns and timers land on whole frames.
#pragma once

#include <string>
#include <vector>

#include "combat/bullets/bullet_base.h"
#include "combat/bullets/bullet_factory.h"
#include "combat_fixture.h"
#include "framework/services/asset_provider.h"
#include "platform/services/haptics.h"

namespace combat_test {

using nlohmann::json;

// A unit with one box collider on its root (and a second on a child when `twoColliders`).
inline json DummyTemplate(const char* unitType, const char* layer, const char* clan, bool twoColliders = false) {
  // json::array keeps this a list even with one element, so the second collider can be appended.
  // That child has the layer of the root, so a search by layer finds both boxes.
  json children = json::array({{{"name", "DamagePoint"}, {"transform", {{"position", {0, 1, 0}}}}}});
  if (twoColliders)
    children.push_back({{"name", "Armour"}, {"layer", layer},
                        {"components", {{{"type", "BoxCollider"}, {"center", {0, 1, 0}}, {"size", {1, 1, 1}}}}}});
  return {{"name", "Dummy"},
          {"layer", layer},
          {"components",
           {{{"type", "UnitGaz"}, {"_damagePoint", "DamagePoint"}, {"currentHP", 100}, {"maxHP", 100},
             {"_unitType", unitType}, {"_clan", clan}, {"coins", 1}},
            {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
            {{"type", "BoxCollider"}, {"center", {0, 1, 0}}, {"size", {1, 2, 1}}}}},
          {"children", children}};
}

// The times are in seconds. The bullet kind is Simple whatever the weapon, and the muzzle sits 1 m
// above the gun's origin, where shots start.
inline json GunTemplate(const char* kind, int maxMagazine, float cooldown, float reload) {
  return {{"name", "Gun"},
          {"components",
           {{{"type", kind}, {"_bulletPoint", "Muzzle"}, {"_damage", 10}, {"_cooldownShot", cooldown},
             {"_reloadDuration", reload}, {"_distance", 5}, {"_maxMagazine", maxMagazine}, {"_bulletType", "Simple"}}}},
          {"children", {{{"name", "Muzzle"}, {"transform", {{"position", {0, 1, 0}}}}}}}};
}

class FightTest : public UnitTest {
 protected:
  // An eighth has an exact binary form, so adding frames up causes no rounding drift: eight of
  // them are exactly 1 s.
  static constexpr double kFrame = 0.125;

  // Writes all the test data before handing out the folder. The method is const in the base, which
  // is why data_ is mutable.
  std::string ResourceRoot() const override {
    // One second of flight, lifted by a constant 1 times 2 m.
    data_.Write("Test/Bullet", {{"name", "Bullet"},
                                {"layer", "Bullet"},
                                {"components", {{{"type", "SimpleBullet"}, {"_duration", 1.0}, {"_curve", 1}, {"_yOffset", 2}}}}});
    // Flies level for half a second, as its curve is 0, and reaches 3 m around the end point, but
    // only on the EnemyUnit layer.
    data_.Write("Test/Grenade", {{"name", "Grenade"},
                                 {"layer", "Bullet"},
                                 {"components", {{{"type", "GrenadeBullet"}, {"_duration", 0.5}, {"_curve", 0},
                                                  {"_radius", 3}, {"_layerMask", {"EnemyUnit"}}}}}});
    auto settings = [&](const char* name, const char* kind, const char* bullet) {
      data_.Write(std::string("TestBullets/") + name, {{"$type", "BulletSettings"}, {"_type", kind}, {"_template", bullet}});
    };
    settings("Simple", "Simple", "Test/Bullet");
    settings("Simple2", "Simple", "Test/Grenade");  // a second asset of one kind: never used
    settings("Grenade", "Grenade", "Test/Grenade");
    settings("RocketTank", "RocketTank", "Test/Bullet");
    data_.Write("Test/Enemy", DummyTemplate("Soldier", "EnemyUnit", "Enemy"));
    data_.Write("Test/ArmouredEnemy", DummyTemplate("Soldier", "EnemyUnit", "Enemy", true));
    data_.Write("Test/Friend", DummyTemplate("Soldier", "PlayerUnit", "Player"));
    data_.Write("Test/Support", DummyTemplate("Support", "PlayerUnit", "Player"));
    data_.Write("Test/Truck", DummyTemplate("Truck", "Truck", "Player"));
    WriteMore(data_);
    return data_.Root();
  }
  // Lets a fixture add templates of its own. It runs after the shared ones are written, so it can
  // also replace them.
  virtual void WriteMore(const testing_support::DataCopy&) const {}

  void SetUp() override {
    UnitTest::SetUp();
    auto& s = game::AllServices::Container();
    s.RegisterSingle<game::IAssetProvider>(&assets_);
    factory_ = std::make_unique<game::BulletFacrory>("TestBullets", &assets_, &bus_);
    s.RegisterSingle<game::IBulletFactory>(factory_.get());
    // Must come after the factory is made, or the factory would miss the event. Later broadcasts
    // make it drop the bullets of the level before.
    bus_.BroadcastLevelLoaded();
    // Records the name of each pulse in order. The callback holds this fixture, so TearDown has to
    // remove it before the fixture is gone.
    platform::Haptics::SetDevice([this](platform::HapticType t) { pulses_.push_back(platform::Haptics::Name(t)); });
  }
  void TearDown() override {
    platform::Haptics::SetDevice({});
    auto& s = game::AllServices::Container();
    s.RegisterSingle<game::IBulletFactory>(nullptr);
    s.RegisterSingle<game::IAssetProvider>(nullptr);
    UnitTest::TearDown();
    // Freed only after the base teardown, so the factory still exists while the scene and its
    // bullets are taken down, although it can no longer be looked up.
    factory_.reset();
  }

  // Runs n whole frames. Tests give times as frame counts, so 8 means one second.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) engine().Step(kFrame);
  }
  game::BulletFacrory& factory() { return *factory_; }

  game::AssetProvider assets_;
  std::unique_ptr<game::BulletFacrory> factory_;
  std::vector<std::string> pulses_;
  mutable testing_support::DataCopy data_{"fight"};
};

}  // namespace combat_test
