// The convoy service and the unit factory in the real game: squads paid with energy and limited per
// family, their units out one by one at the truck, the pools that take the dead back after 3 s, the
// tank once at a time, and the orders that are refused before anything is spent.
#include "level_game.h"

using namespace game;

namespace {

class Convoy : public level_test::LevelGame {
 protected:
  void SetUp() override {
    LevelGame::SetUp();
    PlayToFirstPoint(0);
  }
  // Plays the level until the truck stands at its first point (a fight: deployed units may attack).
  void PlayToFirstPoint(int number) {
    BootAndPlay(number);
    ASSERT_TRUE(RunUntil([&] { return pointWaiting() != nullptr; }, 20));
    RunFor(1.5);
  }
  // The active player units made from the template of this name (the living ones only, or the dead
  // too), in the order they were made.
  std::vector<UnitBase*> Units(const std::string& name, bool livingOnly = false) {
    std::vector<UnitBase*> out;
    for (auto* root : world().Roots())
      if (root->name() == name && root->activeInHierarchy())
        if (auto* u = root->GetComponent<UnitBase>(); u && !(livingOnly && u->IsDie().Value())) out.push_back(u);
    return out;
  }
  int Energy() { return vars().EnergyCount().Value(); }
  void Order(SupportType type) { Publish(MessageType::CreateSupports, type); }
  void KillAll(const std::vector<UnitBase*>& units) {
    for (auto* u : units) u->TakeDamage(100000);
  }
};

TEST_F(Convoy, ASquadIsPaidOnceAndItsUnitsComeOutOneByOneAtTheTruck) {
  // The guards out of the way: with no one to fight, the squad walks to its follow points.
  for (const auto& guard : pointWaiting()->Units()) guard->gameObject()->SetActive(false);
  const int energy = Energy();
  std::vector<double> appeared;
  const double ordered = Now();
  Order(SupportType::Newbie);
  EXPECT_EQ(Energy(), energy - 40);
  EXPECT_EQ(convoy().SoldierSquadCount(), 1) << "the squad counts before its first unit is out";
  std::vector<UnitBase*> units;
  while (Now() - ordered < 1) {
    Frames(1);
    const auto now = Units("Newbie");
    if (now.size() > units.size()) {
      appeared.push_back(Now() - ordered);
      units = now;
      // Each one at the next spawn point, after the next soldier follow point, allowed to fight.
      UnitBase* u = units.back();
      const auto n = units.size();
      auto* spawn = truck()->transform()->Find("Points/Spawn" + std::to_string(n));
      EXPECT_LT(platform::math::Distance(u->transform()->Position(), spawn->Position()), 1.f) << n;
      EXPECT_EQ(u->gameObject()->GetComponent<IMovable>()->FollowTarget(),
                truck()->transform()->Find("Points/FollowSoldier" + std::to_string(n)));
      EXPECT_TRUE(u->CanAttack());
      EXPECT_EQ(u->UnitClan(), Clan::Player);
      EXPECT_EQ(u->HP().Value(), u->MaxHP());
    }
  }
  ASSERT_EQ(appeared.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(appeared[i], 0.2 * static_cast<double>(i + 1), 1.0 / 60 + 1e-6) << i;
  RunFor(2);
  // They walk to their follow points behind the truck.
  for (auto* u : units)
    EXPECT_LT(platform::math::Distance(u->transform()->Position(), u->gameObject()->GetComponent<IMovable>()->FollowTarget()->Position()), 1.5f);
}

TEST_F(Convoy, TheLimitComesBeforeThePriceAndEachFamilyHasItsOwn) {
  const int energy = Energy();
  Order(SupportType::Newbie);
  Order(SupportType::Veteran);  // within 0.2 s: the first squad already counts
  EXPECT_EQ(convoy().SoldierSquadCount(), 2);
  EXPECT_EQ(Energy(), energy - 40 - 60);
  Order(SupportType::Swat);
  EXPECT_EQ(convoy().SoldierSquadCount(), 2);
  EXPECT_EQ(Energy(), energy - 100) << "refused by the limit: nothing spent";
  Order(SupportType::Healer);
  EXPECT_EQ(convoy().SupportSquadCount(), 1) << "supports are limited apart";
  EXPECT_EQ(Energy(), energy - 150);
  Order(SupportType::Miner);
  EXPECT_EQ(convoy().SupportSquadCount(), 1);
  EXPECT_EQ(Energy(), energy - 150);
  RunFor(1);
  // The first selected soldier item is the recruit: every soldier of the pool is made from it.
  EXPECT_EQ(Units("Newbie").size(), 6u);
  EXPECT_EQ(Units("Healer").size(), 1u);
}

TEST_F(Convoy, TooLittleEnergyOpensNoSquad) {
  ASSERT_TRUE(vars().TrySpendEnergy(Energy() - 30));
  Order(SupportType::Newbie);
  EXPECT_EQ(convoy().SoldierSquadCount(), 0);
  EXPECT_EQ(Energy(), 30);
  RunFor(1);
  EXPECT_TRUE(Units("Newbie").empty());
}

TEST_F(Convoy, OrdersThatCannotBeServedAreRefusedBeforeAnythingIsSpent) {
  const int energy = Energy();
  Order(SupportType::Tank);                                   // the factory has no tank to hand out
  Publish(MessageType::CreateSupports, 3);                    // no unit kind
  Publish(MessageType::CreateSkills, SkillsType::SZO);        // no settings
  Publish(MessageType::CreateSkills);                         // no skill kind
  EXPECT_EQ(Energy(), energy);
  EXPECT_EQ(convoy().SoldierSquadCount(), 0);
  RunFor(1);
  EXPECT_TRUE(Units("Tank").empty());
}

TEST_F(Convoy, ASquadWhoseUnitsAllDiedFreesItsPlace) {
  Order(SupportType::Newbie);
  RunFor(1);
  Order(SupportType::Newbie);
  RunFor(1);
  auto units = Units("Newbie");
  ASSERT_EQ(units.size(), 6u);
  KillAll({units[0], units[1]});
  Frames(1);
  EXPECT_EQ(convoy().SoldierSquadCount(), 2) << "one of the first squad still lives";
  KillAll({units[2]});
  Frames(1);
  EXPECT_EQ(convoy().SoldierSquadCount(), 1);
  const int energy = Energy();
  Order(SupportType::Newbie);
  EXPECT_EQ(convoy().SoldierSquadCount(), 2);
  EXPECT_EQ(Energy(), energy - 40);
}

TEST_F(Convoy, TheDeadGoBackToTheirPoolAfterThreeSecondsAndComeOutAgainRevived) {
  Order(SupportType::Newbie);
  RunFor(1);
  auto first = Units("Newbie");
  ASSERT_EQ(first.size(), 3u);
  KillAll(first);
  const double died = Now();
  Frames(1);
  EXPECT_EQ(Units("Newbie").size(), 3u) << "the dead stay where they fell";
  // A request less than 3 s after the deaths makes new units.
  RunFor(1);
  Order(SupportType::Newbie);
  RunFor(1);
  auto second = Units("Newbie");
  ASSERT_EQ(second.size(), 6u);
  ASSERT_TRUE(RunUntil([&] { return Units("Newbie").size() == 3u; }, 2));
  EXPECT_NEAR(Now() - died, 3.0, 0.03);
  for (auto* u : first) EXPECT_FALSE(u->gameObject()->activeSelf()) << "idle in the pool";
  KillAll(Units("Newbie"));
  RunFor(0.1);
  Order(SupportType::Newbie);
  RunFor(1);
  auto third = Units("Newbie", true);
  ASSERT_EQ(third.size(), 3u);
  for (auto* u : third) {
    EXPECT_NE(std::find(first.begin(), first.end(), u), first.end()) << "a unit of the first squad, reused";
    EXPECT_FALSE(u->IsDie().Value());
    EXPECT_EQ(u->HP().Value(), u->MaxHP());
  }
  // A second death sends it back again.
  KillAll({third[0]});
  RunFor(3.1);
  EXPECT_FALSE(third[0]->gameObject()->activeSelf());
}

TEST_F(Convoy, TheTankIsFreeAndComesOutOnceAtATime) {
  const int energy = Energy();
  Publish(MessageType::CreateUltimate, UltimateType::Tank);
  EXPECT_EQ(convoy().CountTanks(), 1);
  Publish(MessageType::CreateUltimate, UltimateType::Tank);
  EXPECT_EQ(convoy().CountTanks(), 1);
  EXPECT_EQ(Energy(), energy);
  auto tanks = Units("Tank");
  ASSERT_EQ(tanks.size(), 1u);
  EXPECT_TRUE(tanks[0]->CanAttack());
  EXPECT_EQ(tanks[0]->gameObject()->GetComponent<IMovable>()->FollowTarget(), truck()->GetUltimatePoint());
  tanks[0]->TakeDamage(100000);
  EXPECT_EQ(convoy().CountTanks(), 1) << "it leaves the squad at the next poll";
  Frames(1);
  EXPECT_EQ(convoy().CountTanks(), 0);
  Publish(MessageType::CreateUltimate, UltimateType::Tank);
  EXPECT_EQ(convoy().CountTanks(), 1);
  EXPECT_EQ(Units("Tank").size(), 2u) << "a new one each time; the wreck stays";
}

TEST_F(Convoy, UnitsDeployedWhileTheTruckDrivesMayNotAttack) {
  PressKey(platform::Key::D);
  ASSERT_TRUE(RunUntil([&] { return mover()->IsMoving().Value(); }, 2));
  EXPECT_FALSE(convoy().CanAttack());
  Order(SupportType::Healer);
  RunFor(0.5);
  auto healers = Units("Healer");
  ASSERT_EQ(healers.size(), 1u);
  EXPECT_FALSE(healers[0]->CanAttack());
  EXPECT_EQ(healers[0]->gameObject()->GetComponent<IMovable>()->FollowTarget(),
            truck()->transform()->Find("Points/FollowSupport1"));
  RunFor(3);
  EXPECT_LT(platform::math::Distance(healers[0]->transform()->Position(),
                                     truck()->transform()->Find("Points/FollowSupport1")->Position()), 5.f)
      << "it keeps up with the truck";
}

// The soldier the action bar sells, clicked on its button in a level without a tutorial, on a private
// copy of the data that a test may change before the game starts.
class ConvoyOffer : public Convoy {
 protected:
  void SetUp() override { LevelGame::SetUp(); }
  std::string ResourceRoot() const override { return data_.Root(); }
  // Waits for the soldier button to be ready and clicks it as a player does.
  void ClickSoldier() {
    ASSERT_TRUE(RunUntil([&] { return platform::ui::Click(engine(), "MainCanvas/OverlayPopup/**/Item0"); }, 5));
  }
  testing_support::DataCopy data_{"convoy-offer"};
};

TEST_F(ConvoyOffer, WithNoSoldierSelectedTheFirstSoldierOfferedIsTheOneThatComes) {
  for (const char* name : {"Newbie", "Veteran", "Swat"}) platform::PrefStore::Main().SetInt(std::string("Select") + name, 0);
  PlayToFirstPoint(1);
  const int energy = Energy();
  ClickSoldier();
  EXPECT_EQ(Energy(), energy - 40) << "the recruits, first in the folder, are paid";
  RunFor(1);
  EXPECT_EQ(Units("Newbie").size(), 3u) << "and come out";
  EXPECT_EQ(convoy().SoldierSquadCount(), 1);
}

TEST_F(ConvoyOffer, ASoldierWhoseTemplateCarriesNoUnitIsNotPaidFor) {
  auto recruit = data_.Read("Soldiers/Newbie");
  recruit["_template"] = "Props/Sign";
  data_.Write("Soldiers/Newbie", recruit);
  PlayToFirstPoint(1);
  const int energy = Energy();
  ClickSoldier();
  EXPECT_EQ(Energy(), energy) << "no unit can come";
  EXPECT_EQ(convoy().SoldierSquadCount(), 0);
  RunFor(1);
  EXPECT_TRUE(Units("Sign").empty());
}

}  // namespace
