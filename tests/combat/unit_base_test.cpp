// Hit points, death and its coins, revival, the attack gate, the unit kinds and the D key.
#include "combat_fixture.h"

using namespace game;

namespace {

class Unit : public combat_test::UnitTest {};

// No frame runs between the hit and the log check, so the whole sequence has to happen
// synchronously inside TakeDamage. The log puts one coin payment on each side of the death flag's
// change, then the icon, then the message, with DamageEvent last.
TEST_F(Unit, AKillingHitRunsInsideTakeDamageInItsOrder) {
  UnitBase* unit = Spawn("Units/Enemy/Swat");  // 100 hit points, 10 coins
  values_.watched = unit;
  // The handler reads the shown hit points while the message is being delivered. They are still
  // 100 then and reach 0 by DamageEvent, so a UnitDie listener cannot tell the death from HP().
  auto die = ReceiveMessage(MessageType::UnitDie, [&](const UniMessage& m) {
    log_.push_back("UnitDie from " + std::string(m.Sender() == unit ? "the unit" : "elsewhere") + ", hp " +
                   std::to_string(unit->HP().Value()));
  });
  unit->DamageEvent.Subscribe([&] { log_.push_back("DamageEvent, hp " + std::to_string(unit->HP().Value())); });
  unit->TakeDamage(250);
  EXPECT_EQ(log_, (combat_test::Log{"coins 10 alive", "coins 10 dead", "icon", "UnitDie from the unit, hp 100",
                                   "DamageEvent, hp 0"}));
  EXPECT_EQ(values_.CoinsCount().Value(), 20) << "the coin value is paid twice";
  EXPECT_EQ(unit->CurrentHP(), 0);
  ASSERT_EQ(icons_.icons.size(), 1u);
  EXPECT_TRUE(icons_.icons[0]->IsRunning());

  log_.clear();
  unit->TakeDamage(10);
  EXPECT_TRUE(log_.empty()) << "a dead unit ignores every hit";
  EXPECT_EQ(values_.CoinsCount().Value(), 20);
}

// One row is one run against a fresh Swat with 100 hit points. hp is the shown value and currentHP
// the working value that hits subtract from: {30, 45} leaves 100 - 30 - 45 = 25 in both.
struct HitCase {
  const char* name;
  std::vector<int> hits;
  // Zero means no heal: the loop then skips AddHP and the two checks behind it.
  int heal;  // before the last hit
  int hp, currentHP, damageEvents;
  bool dead;
};

TEST_F(Unit, HitsLowerTheHitPointsAndEachRaisesTheDamageEvent) {
  const HitCase cases[] = {
      {"one hit", {30}, 0, 70, 70, 1, false},
      {"a hit of nothing", {0}, 0, 100, 100, 1, false},
      {"two hits", {30, 45}, 0, 25, 25, 2, false},
      {"the exact remainder", {60, 40}, 0, 0, 0, 2, true},
      {"a heal shows, then the next hit counts from the working hit points", {50, 10}, 30, 40, 40, 2, false},
      {"a hit past death", {100, 5}, 0, 0, 0, 1, true},
  };
  for (const auto& c : cases) {
    // Lost hit points and death stay with a unit, so a shared one would carry the result of one
    // row into the next.
    UnitBase* unit = Spawn("Units/Enemy/Swat");
    int events = 0;
    unit->DamageEvent.Subscribe([&] { ++events; });
    for (size_t i = 0; i < c.hits.size(); ++i) {
      // The checks below hard-code 50, so a row with a heal must have brought the unit to exactly
      // 50 before its last hit. In the existing row 100 - 50 leaves 50, the heal of 30 shows 80
      // while the working value stays 50, and the hit of 10 sets both to 40.
      if (i + 1 == c.hits.size() && c.heal) {
        unit->AddHP(c.heal);
        EXPECT_EQ(unit->HP().Value(), 50 + c.heal) << c.name << ": only the shown hit points rise";
        EXPECT_EQ(unit->CurrentHP(), 50) << c.name;
      }
      unit->TakeDamage(c.hits[i]);
    }
    EXPECT_EQ(unit->HP().Value(), c.hp) << c.name;
    EXPECT_EQ(unit->CurrentHP(), c.currentHP) << c.name;
    EXPECT_EQ(events, c.damageEvents) << c.name;
    EXPECT_EQ(unit->IsDie().Value(), c.dead) << c.name;
  }
}

TEST_F(Unit, HealsStayWithinZeroAndTheMaximum) {
  UnitBase* unit = Spawn("Units/Enemy/Swat");
  unit->AddHP(50);
  EXPECT_EQ(unit->HP().Value(), 100);
  // From 100 this would give -50, and the shown value stops at 0. The working hit points are not
  // touched by AddHP, which is why the unit lives on.
  unit->AddHP(-150);
  EXPECT_EQ(unit->HP().Value(), 0);
  EXPECT_FALSE(unit->IsDie().Value()) << "only a hit kills";
}

TEST_F(Unit, AUnitWithoutCoinValuePaysNothingAndShowsNoIcon) {
  UnitBase* unit = Spawn("Units/Player/Newbie");
  unit->TakeDamage(1000);
  EXPECT_TRUE(unit->IsDie().Value());
  // A unit worth 10 coins logs a second payment and an icon after its death. With a value of 0 the
  // sequence ends after the first entry.
  EXPECT_EQ(log_, combat_test::Log{"coins 0 alive"});
  EXPECT_EQ(values_.CoinsCount().Value(), 0);
}

TEST_F(Unit, ConstructRevivesAtFullHitPointsOnTheGivenSide) {
  UnitBase* unit = Spawn("Units/Enemy/SwatHeavy");
  // Set before the killing hit, so the later check covers both calls: neither dying nor Construct
  // may reset the flag.
  unit->SetCanAttack(true);
  unit->TakeDamage(1000);
  std::vector<bool> seen;
  // Watching starts after the death, so the first value recorded is true. Construct alone adds
  // nothing to the list; the false arrives with the frame run below.
  auto watch = platform::rx::WatchValue<bool>(unit->IsDie(), [&](const bool& d) { seen.push_back(d); });
  unit->Construct(Clan::Player);
  EXPECT_EQ(unit->HP().Value(), 200);
  EXPECT_EQ(unit->CurrentHP(), 200);
  EXPECT_EQ(unit->UnitClan(), Clan::Player);
  EXPECT_TRUE(unit->CanAttack()) << "left as it was";
  Frames(1);
  EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "watchers see the revival at their next poll";
}

TEST_F(Unit, EveryWokenUnitMayAttackFromEnterToPointToExitFromPoint) {
  UnitBase* enemy = Spawn("Units/Enemy/Swat");
  UnitBase* soldier = Spawn("Units/Player/Veteran");
  EXPECT_FALSE(enemy->CanAttack());
  // The gate is read right after the message with no frame between, so it must change during
  // delivery. Both clans react to the same message.
  PublishMessage(nullptr, MessageType::EnterToPoint);
  EXPECT_TRUE(enemy->CanAttack());
  EXPECT_TRUE(soldier->CanAttack());
  PublishMessage(nullptr, MessageType::ExitFromPoint);
  EXPECT_FALSE(enemy->CanAttack());
  EXPECT_FALSE(soldier->CanAttack());
}

TEST_F(Unit, TheDKeyHitsEverySwatUnitAndFallenEnemiesVanishLater) {
  UnitBase* enemy = Spawn("Units/Enemy/Swat");
  UnitBase* heavy = Spawn("Units/Enemy/SwatHeavy");
  UnitBase* pooled = Spawn("Units/Player/Swat");
  // Deactivated only after spawning, like a unit resting in a pool, so it had its chance to wake
  // before the key is pressed.
  pooled->gameObject()->SetActive(false);
  UnitBase* tank = Spawn("Units/Player/Tank");
  engine().scripted().PressKey(platform::Key::D);
  Frames(1);
  EXPECT_TRUE(enemy->IsDie().Value());
  EXPECT_TRUE(heavy->IsDie().Value()) << "200 hit points: one press";
  EXPECT_TRUE(pooled->IsDie().Value()) << "inactive swat units take it too";
  EXPECT_FALSE(tank->IsDie().Value()) << "the tank is no swat unit";
  EXPECT_EQ(tank->HP().Value(), tank->MaxHP());
  // The two waits bracket the delay: after 4.5 s the body must still be there, and 0.2 s later,
  // past 4.6 s, it must be gone.
  RunFor(4.5);
  EXPECT_TRUE(enemy->gameObject()->activeSelf());
  RunFor(0.2);
  EXPECT_FALSE(enemy->gameObject()->activeSelf()) << "gone 4.6 s after its death";
  EXPECT_FALSE(heavy->gameObject()->activeSelf());
  // Spawned after the first press, so it needs a press of its own. The 5 s that follow outlast the
  // delay that removes an enemy.
  UnitBase* soldier = Spawn("Units/Player/Newbie");
  engine().scripted().PressKey(platform::Key::D);
  Frames(1);
  RunFor(5);
  EXPECT_TRUE(soldier->IsDie().Value());
  EXPECT_TRUE(soldier->gameObject()->activeSelf()) << "a player's unit stays where it fell";
}

TEST_F(Unit, TheTruckHandsOutItsPointsInTurn) {
  auto* truck = Spawn<TruckUnit>("Units/Truck");
  // A null point becomes "none", so a missing one shows up as a readable mismatch in the list
  // instead of a crash.
  auto name = [](platform::Transform* t) { return t ? t->gameObject()->name() : std::string("none"); };
  std::vector<std::string> got;
  // Soldiers draw from one row and the other kinds asked for here share a second one with its own
  // position. The support row holds two points, so Support, Truck, Support, Tower get 1, 2, 1, 2
  // whatever soldiers ask in between.
  for (TypeOfUnit t : {TypeOfUnit::Soldier, TypeOfUnit::Soldier, TypeOfUnit::Support, TypeOfUnit::Soldier,
                       TypeOfUnit::Truck, TypeOfUnit::Support, TypeOfUnit::Tower})
    got.push_back(name(truck->GetFollowPoint(t)));
  EXPECT_EQ(got, (std::vector<std::string>{"FollowSoldier1", "FollowSoldier2", "FollowSupport1", "FollowSoldier3",
                                           "FollowSupport2", "FollowSupport1", "FollowSupport2"}));
  // Three soldier points are already handed out; these calls take the fourth to sixth, and the
  // next request is back at the first.
  for (int i = 0; i < 3; ++i) truck->GetFollowPoint(TypeOfUnit::Soldier);
  EXPECT_EQ(name(truck->GetFollowPoint(TypeOfUnit::Soldier)), "FollowSoldier1") << "the row wraps";
  got.clear();
  for (int i = 0; i < 5; ++i) got.push_back(name(truck->SoldierPoint()));
  EXPECT_EQ(got, (std::vector<std::string>{"Spawn1", "Spawn2", "Spawn3", "Spawn4", "Spawn1"}));
  EXPECT_EQ(name(truck->GetUltimatePoint()), "Ultimate");
}

// A tower with two effects under its effect parent, written into a copy of the data.
class TowerTest : public combat_test::UnitTest {
 protected:
  std::string ResourceRoot() const override {
    // Marker has no ParticleSystem and sits between the two effects, so the tower must pass over
    // it and still reach Fire. With playOnAwake off, an effect found playing was started by the
    // death.
    data_.Write("Test/Tower", {
        {"name", "Tower"},
        {"components", {{{"type", "Tower"}, {"currentHP", 50}, {"maxHP", 50}, {"_unitType", "Tower"},
                         {"_clan", "Enemy"}, {"coins", 30}, {"_fxParent", "Fx"}}}},
        {"children", {{{"name", "Fx"}, {"children", {
            {{"name", "Smoke"}, {"components", {{{"type", "ParticleSystem"}, {"playOnAwake", false}, {"looping", false}}}}},
            {{"name", "Marker"}},
            {{"name", "Fire"}, {"components", {{{"type", "ParticleSystem"}, {"playOnAwake", false}, {"looping", false}}}}},
        }}}}},
    });
    return data_.Root();
  }
  // Mutable because ResourceRoot is const but has to write the template through it.
  mutable testing_support::DataCopy data_{"tower"};
};

TEST_F(TowerTest, ATowerPlaysItsEffectsAfterItsCoinIcon) {
  UnitBase* tower = Spawn("Test/Tower");
  values_.watched = tower;
  std::vector<platform::ParticleSystem*> fx;
  for (const char* n : {"Fx/Smoke", "Fx/Fire"})
    fx.push_back(tower->transform()->Find(n)->gameObject()->GetComponent<platform::ParticleSystem>());
  // Starts as true so that the check fails if the icon callback never runs.
  bool playingAtIcon = true;
  icons_.onGet = [&] { playingAtIcon = fx[0]->isPlaying() || fx[1]->isPlaying(); };
  tower->TakeDamage(50);
  EXPECT_EQ(log_, (combat_test::Log{"coins 30 alive", "coins 30 dead", "icon"}));
  EXPECT_FALSE(playingAtIcon);
  for (auto* f : fx) EXPECT_TRUE(f->isPlaying()) << f->gameObject()->name();
}

}  // namespace
