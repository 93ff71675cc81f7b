// The target scan's picks and its timer, the shooter AI's choice between closing in and turning to
// shoot, and the unit animator's parameters.
#include "combat/ai/ai_controller.h"
#include "combat/ai/unit_trigger.h"
#include "combat/units/unit_animator.h"
#include "combat/weapons/weapon_base.h"
#include "fight_support.h"
#include "platform/animation/animator.h"

using namespace game;
using platform::Vec3;

namespace {

using combat_test::json;

// Checks how a scan picks one target out of many, how scans repeat over time, how a shooter acts
// on a reported target, and which animator triggers a unit's fate sets. Scan tests subscribe to
// the trigger's event and collect the reported units, while shooter tests raise that event
// themselves and count shots by the magazine. This template puts the UnitTrigger on a child named
// "Eyes", so a test can switch off the whole unit or the trigger's object alone. The order of
// spawning matters, since ties and the collider limit depend on it.
json ScannerTemplate(const char* looking, json mask) {
  return {{"name", "Scanner"},
          {"children",
           {{{"name", "Eyes"},
             {"components",
              {{{"type", "UnitTrigger"}, {"_layerMask", mask}, {"_looking", looking}, {"_radius", 20}}}}}}}};
}

class Scan : public combat_test::FightTest {
 protected:
  void WriteMore(const testing_support::DataCopy& data) const override {
    data.Write("Test/ScanEnemy", ScannerTemplate("Enemy", {"EnemyUnit", "Truck"}));
    data.Write("Test/ScanFriend", ScannerTemplate("HP", {"PlayerUnit", "Truck"}));
    data.Write("Test/EnemyTruck", combat_test::DummyTemplate("Truck", "EnemyUnit", "Enemy"));
  }
  // Returns the trigger on the child; the unit that owns it is its transform's parent, which is
  // what tests must switch off or destroy. The subscription captures this fixture, so reports land
  // in reports_.
  UnitTrigger* Scanner(const char* path) {
    auto* go = platform::Instantiate(*platform::Resources::RequireTemplate(path), Vec3(0));
    auto* eyes = go->GetComponentInChildren<UnitTrigger>();
    eyes->OnTriggeredEvent.Subscribe([this](ITakeDamage* t) { reports_.push_back(t ? t->GetUnit() : nullptr); });
    return eyes;
  }
  // Plain pointers in the order of the events, with null for an event that carried no target. They
  // are valid just while the units exist, so tests clear the list before the scan they want to
  // judge.
  std::vector<UnitBase*> reports_;
};

// A unit to spawn for a scan case; damage 0 means it is left unhurt, with no TakeDamage call at
// all.
struct Placed {
  const char* what;
  Vec3 at;
  int damage = 0;
};

// Runs one scan per table row against freshly spawned units. For example, the friends in the
// "weakest" row have 70 and 40 hit points left and the support has 10: the scan must pass over the
// support and report index 1.
TEST_F(Scan, EachRulePicksItsTarget) {
  struct Case {
    const char* name;
    const char* scanner;
    std::vector<Placed> units;
    int expected;  // index into units, -1 for no report
  } const cases[] = {
      {"the nearer of two", "Test/ScanEnemy", {{"Test/Enemy", {3, 0, 0}}, {"Test/Enemy", {2, 0, 0}}}, 1},
      {"a soldier before a nearer truck", "Test/ScanEnemy", {{"Test/Enemy", {0, 0, 2.2f}}, {"Test/EnemyTruck", {1, 0, 0}}}, 0},
      {"the truck when alone", "Test/ScanEnemy", {{"Test/EnemyTruck", {1, 0, 0}}}, 0},
      {"not a dead truck", "Test/ScanEnemy", {{"Test/EnemyTruck", {1, 0, 0}, 100}}, -1},
      {"a tie goes to the later collider", "Test/ScanEnemy", {{"Test/Enemy", {2, 0, 0}}, {"Test/Enemy", {-2, 0, 0}}}, 1},
      {"not a dead unit", "Test/ScanEnemy", {{"Test/Enemy", {1, 0, 0}, 100}, {"Test/Enemy", {4, 0, 0}}}, 1},
      {"only the mask's layers", "Test/ScanEnemy", {{"Test/Friend", {1, 0, 0}}, {"Test/Enemy", {6, 0, 0}}}, 1},
      {"out of the radius", "Test/ScanEnemy", {{"Test/Enemy", {25, 0, 0}}}, -1},
      {"the weakest friend, never a support",
       "Test/ScanFriend",
       {{"Test/Friend", {1, 0, 0}, 30}, {"Test/Friend", {2, 0, 0}, 60}, {"Test/Support", {3, 0, 0}, 90}},
       1},
      {"a friend at full health when alone", "Test/ScanFriend", {{"Test/Friend", {5, 0, 0}}}, 0},
      {"nothing among supports and the truck", "Test/ScanFriend", {{"Test/Support", {1, 0, 0}, 50}, {"Test/Truck", {2, 0, 0}, 50}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitTrigger* eyes = Scanner(c.scanner);
    std::vector<UnitBase*> units;
    // Units are spawned in table order, and the tie row relies on it: both stand 2 m away and the
    // second one must win.
    for (const Placed& p : c.units) {
      units.push_back(Spawn(p.what, p.at));
      if (p.damage) units.back()->TakeDamage(p.damage);
    }
    Step();
    // The scanner also runs on its own timer, so reports from the frame just stepped are dropped
    // before the one scan called by hand.
    reports_.clear();
    eyes->Overlap();
    if (c.expected < 0) {
      // Finding nobody must raise no event at all; an event with a null target would fail here
      // too.
      EXPECT_TRUE(reports_.empty());
    } else {
      ASSERT_EQ(reports_.size(), 1u);
      EXPECT_EQ(reports_[0], units[static_cast<size_t>(c.expected)]);
    }
    // The trigger sits on the child, so its parent is destroyed to remove the whole scanner.
    // Leftovers would otherwise be picked up in the next row, whose units stand in the same area.
    platform::Destroy(eyes->transform()->Parent()->gameObject());
    for (auto* u : units) platform::Destroy(u->gameObject());
    Step();
  }
}

TEST_F(Scan, OnlyTheFirstTwentyCollidersCount) {
  UnitTrigger* eyes = Scanner("Test/ScanEnemy");
  std::vector<UnitBase*> units;
  // The units come nearer as they are made: index 0 at 15 m, index 19 at 5.5 m and index 24 at 3
  // m. All are within the radius of 20, so distance alone would pick index 24.
  for (int i = 0; i < 25; ++i) units.push_back(Spawn("Test/Enemy", Vec3(15.f - 0.5f * static_cast<float>(i), 0, 0)));
  Step();
  reports_.clear();
  eyes->Overlap();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], units[19]) << "the nearest five were made last and left out of the buffer";
}

TEST_F(Scan, ScansRepeatWhileTheUnitIsActiveAndStartAfreshWhenItIsEnabledAgain) {
  UnitTrigger* eyes = Scanner("Test/ScanEnemy");
  // One live enemy in reach means that a scan gives one report, so counting reports counts scans.
  Spawn("Test/Enemy", Vec3(1, 0, 0));
  platform::GameObject* unit = eyes->transform()->Parent()->gameObject();
  auto count = [&](double seconds) {
    reports_.clear();
    RunFor(seconds);
    return reports_.size();
  };
  // About five scans a second (frames of 1/60 s do not split 0.2 s evenly); two repetitions would be ten.
  auto aboutFive = [](size_t n) { return n >= 4 && n <= 6; };
  EXPECT_PRED1(aboutFive, count(1.0)) << "every 0.2 s";
  unit->SetActive(false);
  EXPECT_EQ(count(1.0), 0u);
  unit->SetActive(true);
  // 0.1 s is half a period: a scan fired straight on enabling would be seen here.
  EXPECT_EQ(count(0.1), 0u) << "the first scan one period after enabling";
  EXPECT_PRED1(aboutFive, count(1.0)) << "one repetition, not two";
  // The repetition depends on the parent unit being active, not on the trigger's own object.
  // Changing this would let a second repetition start when the object is switched on again below,
  // and the count would go to about ten.
  eyes->gameObject()->SetActive(false);
  EXPECT_PRED1(aboutFive, count(1.0)) << "switching off only the trigger's own object stops nothing";
  eyes->gameObject()->SetActive(true);
  EXPECT_PRED1(aboutFive, count(1.0));
}

// ---- shooter AI ---------------------------------------------------------------------------------

class Shooter : public combat_test::FightTest {
 protected:
  void WriteMore(const testing_support::DataCopy& data) const override {
    json t = combat_test::DummyTemplate("Soldier", "PlayerUnit", "Player");
    // These references are resolved by child name, so they must match the "Eyes" and "Gun"
    // children added below.
    t["components"].push_back({{"type", "AIController"}, {"_weapon", "Gun"}, {"_unitTrigger", "Eyes#UnitTrigger"}});
    t["children"].push_back({{"name", "Eyes"},
                             {"components", {{{"type", "UnitTrigger"}, {"_layerMask", {"EnemyUnit"}}, {"_radius", 20},
                                              {"_updateFrequency", 1000}}}}});
    data.Write("Test/Gun100", combat_test::GunTemplate("Pistol", 100, 0, 0));  // range 5
    t["children"].push_back({{"template", "Test/Gun100"}, {"name", "Gun"}});
    data.Write("Test/Shooter", t);
  }
  // The shooter at the origin facing +z; its own scan waits 1000 s, so only the test reports.
  void SetUp() override {
    FightTest::SetUp();
    shooter_ = Spawn("Test/Shooter");
    ai_ = shooter_->gameObject()->GetComponent<AIController>();
    // Attacking is allowed here for the start; the table test sets it again for its own rows.
    shooter_->SetCanAttack(true);
    Frames(1);
  }
  // Counts from the full magazine of 100 and keeps adding up over the rows, so the test compares
  // it with the value taken before each report.
  int Shots() const { return 100 - ai_->Weapon()->CurrentMagazine(); }
  // Raises the trigger's event directly, taking the place of a scan that found this target.
  void Report(UnitBase* target) { ai_->Trigger()->OnTriggeredEvent.Invoke(target); }

  UnitBase* shooter_ = nullptr;
  AIController* ai_ = nullptr;
};

// Frames last 0.125 s. After the first the turn of 0.2 s is still going on, and after the second,
// at 0.25 s, it is over and the shot must have been fired. The target at (3, 0, 3) is about 4.24 m
// away, inside the range of 5, while one at exactly 5 m counts as outside.
TEST_F(Shooter, ATargetInsideTheRangeIsTurnedToForAFifthOfASecondThenShot) {
  struct Case {
    const char* name;
    Vec3 target;
    bool canAttack;
    bool dies;  // the shooter, 0.125 s into the turn
    int shots;
  } const cases[] = {
      {"inside the range", {3, 0, 3}, true, false, 1},
      {"exactly at the range: closes in instead", {0, 0, 5}, true, false, 0},
      {"not allowed to attack", {3, 0, 0}, false, false, 0},
      {"dying during the turn still shoots", {3, 0, 0}, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shooter_->Construct(Clan::Player);  // alive again
    // The identity rotation faces +z, so the rows start from the same direction whatever the last
    // one turned to.
    shooter_->transform()->SetRotation(platform::Quat(1, 0, 0, 0));
    shooter_->SetCanAttack(c.canAttack);
    const int before = Shots();
    UnitBase* target = Spawn("Test/Enemy", c.target);
    Report(target);
    Step();
    // The shooter dies after the turn has begun; the shot already under way is still expected in
    // the next frame.
    if (c.dies) shooter_->TakeDamage(1000);
    if (c.shots) {
      // For a target at (3, 0, 0) the turn goes from +z to +x, so halfway both parts are positive;
      // on arrival z would be about 0.
      const Vec3 facing = shooter_->transform()->Forward();
      EXPECT_GT(facing.x, 0.1f) << "turning toward the target";
      EXPECT_GT(facing.z, 0.1f) << "but not there yet";
    }
    EXPECT_EQ(Shots(), before) << "no shot before the turn's 0.2 s";
    Step();
    EXPECT_EQ(Shots(), before + c.shots);
    platform::Destroy(target->gameObject());
    // Four frames are half a second, longer than a turn, so nothing begun in this row runs on into
    // the next.
    Step(4);
  }
}

// ---- unit animation -----------------------------------------------------------------------------

using Animation = combat_test::UnitTest;

// Hit and Win are counted straight after the call that causes them, but Die needs a frame, because
// death is noticed by polling. The counts add up over the whole test and are not reset between
// steps.
TEST_F(Animation, HitsDeathAndTheWinSetTheirTriggers) {
  UnitBase* unit = Spawn("Units/Enemy/Swat");
  auto* animator = unit->gameObject()->GetComponent<platform::Animator>();
  Frames(1);
  auto count = [&](const char* trigger) { return animator->TriggerCount(trigger); };
  unit->TakeDamage(0);
  EXPECT_EQ(count("Hit"), 1) << "a hit of nothing is a hit";
  EXPECT_EQ(count("Die"), 0);
  unit->TakeDamage(1000);
  // The killing blow also counts as a hit, so the total goes from 1 to 2.
  EXPECT_EQ(count("Hit"), 2);
  Frames(1);
  EXPECT_EQ(count("Die"), 1) << "seen at the watcher's next poll";
  bus_.BroadcastPlayerWin();
  EXPECT_EQ(count("Win"), 1) << "dead or alive";
  // Winning after death must not set the death trigger a second time.
  EXPECT_EQ(count("Die"), 1);
}

}  // namespace
