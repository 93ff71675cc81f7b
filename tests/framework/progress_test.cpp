// Player progress: prices and caps, the wallet, energy regeneration, cards, stored values and the item
// flags, and what a damaged store does.
#include <limits>
#include <set>
#include <stdexcept>

#include "framework/progress/game_variables.h"
#include "framework/services/asset_path.h"
#include "framework/settings/game_settings.h"
#include "support/game_test_support.h"

using namespace game;

namespace game {
// Puts numbers into the preference store or calls the progress methods, then checks prices, caps,
// counters and what gets written back. The fixture builds its own GameVariables on its own save
// service and asset provider, while prefs() gives the tests the raw keys underneath. Values change
// in memory first, so a test that edits a key has to load again before reading it. The settings
// tests reuse the fixture for squad sizes and item flags, and the access struct lets one test call
// the level-number setter directly.
struct GameVariablesTestAccess {
  static void SetLevelNumber(GameVariables& vars, int value) { vars.SetLevelNumber(value); }
};
}  // namespace game

namespace {

class ProgressTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    vars_ = std::make_unique<GameVariables>(&store_, &assets_);
    vars_->LoadAll();
  }
  void TearDown() override {
    // The progress object reacts to running frames and keys, so it goes before the base class
    // takes the engine down.
    vars_.reset();
    GameTest::TearDown();
  }
  platform::PrefStore& prefs() { return platform::PrefStore::Main(); }

  SaveLoadService store_;
  AssetProvider assets_;
  // Declared after the store and the asset provider because it is given their addresses: members
  // are destroyed in reverse order, so it would still go first without the reset in TearDown.
  std::unique_ptr<GameVariables> vars_;
};

TEST_F(ProgressTest, AFreshInstallStartsAtTheBeginning) {
  EXPECT_EQ(vars_->LevelNumber(), 0);
  EXPECT_EQ(vars_->LevelEnergy().Value(), 0);
  EXPECT_EQ(vars_->MaxEnergy(), 300);
  EXPECT_EQ(vars_->EnergyCount().Value(), 300);
  EXPECT_EQ(vars_->CoinsCount().Value(), 0);
  EXPECT_EQ(vars_->LevelCoin().Value(), 0);
  EXPECT_EQ(vars_->SoldierUpgradePrice(), 3000);
  EXPECT_EQ(vars_->SupportUpgradePrice(), 5000);
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), 0);
  EXPECT_EQ(vars_->CardsSwatCount().Value(), 0);
  EXPECT_EQ(vars_->CoinsPrice(), 250);
  EXPECT_EQ(vars_->EneryUpgradePrice(), 250);
}

TEST_F(ProgressTest, EnergyPricesCapacityAndRegenerationFollowTheEnergyLevel) {
  // There are 18 prices, for leaving levels 0 to 17, but 19 regeneration amounts, because level 18
  // still regenerates.
  const int prices[] = {250, 300, 350, 400, 500, 600, 700, 800, 900, 1000, 1200, 1400, 1600, 1800, 2000, 2250, 2500, 2750};
  const int regen[] = {3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12};
  for (int level = 0; level <= 18; ++level) {
    SCOPED_TRACE("energy level " + std::to_string(level));
    EXPECT_EQ(vars_->LevelEnergy().Value(), level);
    EXPECT_EQ(vars_->MaxEnergy(), 300 + 50 * level);
    // The condition also guards the table: prices[18] would be past its end.
    EXPECT_EQ(vars_->EneryUpgradePrice(), level < 18 ? prices[level] : -1);  // refused at the cap
    // One regeneration tick from empty.
    vars_->TrySpendEnergy(vars_->EnergyCount().Value());
    ASSERT_EQ(vars_->EnergyCount().Value(), 0);
    // Ticks come every 0.1 s and the wait stops at the first rise from zero, so the value read is
    // exactly one tick. At level 5 that is 5 energy.
    ASSERT_TRUE(RunUntil([&] { return vars_->EnergyCount().Value() > 0; }, 0.2));
    EXPECT_EQ(vars_->EnergyCount().Value(), regen[level]);
    // On the last pass this asks for level 19 and is refused, which the checks after the loop
    // confirm.
    vars_->UpgradeEnergyLevel();
  }
  EXPECT_EQ(vars_->LevelEnergy().Value(), 18);
  EXPECT_EQ(vars_->MaxEnergy(), 1200);
}

TEST_F(ProgressTest, EnergyRegeneratesInScaledTimeUpToTheMaximum) {
  vars_->TrySpendEnergy(300);
  platform::Time::SetTimeScale(0.5f);
  RunFor(1.0);  // half a second of game time: five ticks of 3
  // The margin of 3 allows for one tick falling just inside or outside the second.
  EXPECT_NEAR(vars_->EnergyCount().Value(), 15, 3);
  platform::Time::SetTimeScale(0.f);
  const int frozen = vars_->EnergyCount().Value();
  RunFor(1.0);
  EXPECT_EQ(vars_->EnergyCount().Value(), frozen);
  platform::Time::SetTimeScale(1.f);
  // From about 15, filling up to 300 takes some 95 ticks of 3, or 9.5 s, so 15 s is ample and the
  // surplus has to be cut off.
  RunFor(15.0);
  EXPECT_EQ(vars_->EnergyCount().Value(), 300);
  vars_->AddEnergy(100);
  EXPECT_EQ(vars_->EnergyCount().Value(), 300);
}

TEST_F(ProgressTest, TheWalletAddsTheIncomeLevelToEveryCreditAndStopsAtItsCap) {
  for (int i = 0; i < 3; ++i) vars_->UpgradeCoinLevel();
  EXPECT_EQ(vars_->CoinsPrice(), 1000);
  // Even a credit of nothing pays the income level: 0 + 3 = 3.
  vars_->AddCoins(0);
  EXPECT_EQ(vars_->CoinsCount().Value(), 3);

  prefs().SetInt("CoinsCount", 999994);
  prefs().SetInt("LevelCoin", 0);
  vars_->LoadCoinsCount();
  // 999994 + 10 is already 1000004, past the cap whatever the income level adds.
  vars_->AddCoins(10);
  EXPECT_EQ(vars_->CoinsCount().Value(), 999999);

  // Unlike the spending calls, a negative credit is accepted, and it stops at zero instead of
  // leaving a debt.
  vars_->AddCoins(-2000000);
  EXPECT_EQ(vars_->CoinsCount().Value(), 0);
}

TEST_F(ProgressTest, SpendingNeverGoesNegativeAndRefusesNegativeAmounts) {
  vars_->AddCoins(249);
  // One coin short is refused outright, with nothing taken.
  EXPECT_FALSE(vars_->TrySpendCoins(250));
  EXPECT_EQ(vars_->CoinsCount().Value(), 249);
  // Subtracting a negative amount would add coins, so it counts as a refusal too.
  EXPECT_FALSE(vars_->TrySpendCoins(-100));
  EXPECT_EQ(vars_->CoinsCount().Value(), 249);
  EXPECT_TRUE(vars_->TrySpendCoins(249));
  EXPECT_EQ(vars_->CoinsCount().Value(), 0);

  EXPECT_FALSE(vars_->TrySpendEnergy(-5));
  EXPECT_FALSE(vars_->TrySpendEnergy(301));
  EXPECT_TRUE(vars_->TrySpendEnergy(300));

  vars_->AddCards(CardVeteran(3));
  // Spending cards draws on the veteran counter: three were added, so four are refused and three
  // empty it.
  EXPECT_FALSE(vars_->TrySpendCards(4));
  EXPECT_FALSE(vars_->TrySpendCards(-1));
  EXPECT_TRUE(vars_->TrySpendCards(3));
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), 0);
}

TEST_F(ProgressTest, SquadUpgradesRunOutAndReportMinusOne) {
  EXPECT_EQ(vars_->SoldierUpgradePrice(), 3000);
  vars_->UpgradeSoldierLevel();
  EXPECT_EQ(vars_->SoldierUpgradePrice(), 6000);
  vars_->UpgradeSoldierLevel();
  // A price of -1 means there is nothing left to buy. Another upgrade from here changes nothing.
  EXPECT_EQ(vars_->SoldierUpgradePrice(), -1);
  vars_->UpgradeSoldierLevel();
  EXPECT_EQ(vars_->SoldierUpgradePrice(), -1);
  vars_->UpgradeSupportLevel();
  EXPECT_EQ(vars_->SupportUpgradePrice(), -1);
  vars_->SaveAll();
  // The sold-out mark itself is stored. The fallback of 9 shows that -1 was really written and is
  // not just the answer for an absent key.
  EXPECT_EQ(prefs().GetInt("SoldierCount", 9), -1);
  EXPECT_EQ(prefs().GetInt("SupportCount", 9), -1);
}

TEST_F(ProgressTest, CardsGoToTheirCounter) {
  vars_->AddCards(CardSwat(3));
  EXPECT_EQ(vars_->CardsSwatCount().Value(), 3);
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), 0);
  vars_->AddCards(CardVeteran(2));
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), 2);
}

TEST_F(ProgressTest, TheLevelNumberIsStoredAtOnceAndOthersOnlyBySaveAll) {
  prefs().SetInt("LevelNumber", 4);
  vars_->LoadAll();
  int raised = -1;
  vars_->ChangeLevelNumberEvent.Subscribe([&](int n) { raised = n; });
  vars_->AddCoins(700);
  vars_->IterateLevelNumber();
  EXPECT_EQ(vars_->LevelNumber(), 5);
  EXPECT_EQ(raised, 5);
  EXPECT_EQ(prefs().GetInt("LevelNumber", 0), 5);
  // The coins exist only in memory so far. IterateLevelNumber wrote its own key and left the
  // wallet for SaveAll.
  EXPECT_FALSE(prefs().HasKey("CoinsCount"));
  vars_->SaveAll();
  for (const char* key : {"LevelNumber", "LevelEnergy", "LevelCoin", "CoinsCount", "SoldierCount", "SupportCount",
                          "CardVeteran", "CardSwat"})
    EXPECT_TRUE(prefs().HasKey(key)) << key;
  EXPECT_EQ(prefs().GetInt("CoinsCount", 0), 700);
}

TEST_F(ProgressTest, ADamagedStoreIsClampedIntoTheTables) {
  struct Case {
    const char* key;
    int stored;
    // A function instead of a value, because the reading has to happen after the loop has loaded
    // this case's number.
    std::function<int()> read;
    int expected;
  } cases[] = {
      {"LevelEnergy", 40, [&] { return vars_->LevelEnergy().Value(); }, 18},
      {"LevelEnergy", -3, [&] { return vars_->LevelEnergy().Value(); }, 0},
      {"SoldierCount", 7, [&] { return vars_->SoldierUpgradePrice(); }, 6000},
      {"SoldierCount", -9, [&] { return vars_->SoldierUpgradePrice(); }, -1},
      {"SupportCount", 3, [&] { return vars_->SupportUpgradePrice(); }, 5000},
      {"CoinsCount", 5000000, [&] { return vars_->CoinsCount().Value(); }, 999999},
      {"CoinsCount", -10, [&] { return vars_->CoinsCount().Value(); }, 0},
      {"LevelNumber", -2, [&] { return vars_->LevelNumber(); }, 0},
      {"LevelCoin", -1, [&] { return vars_->LevelCoin().Value(); }, 0},
      {"CardVeteran", -4, [&] { return vars_->CardsVeteranCount().Value(); }, 0},
  };
  // Too large a number falls back to the last table entry and too small a one to the lowest
  // allowed: energy level 40 reads as 18. For SoldierCount the last entry is the 6000 upgrade and
  // the lowest value is the sold-out -1, so 7 gives a price of 6000 and -9 gives -1.
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
    // Without this the previous case's damaged key would be loaded along with the new one.
    prefs().DeleteAll();
    prefs().SetInt(c.key, c.stored);
    vars_->LoadAll();
    EXPECT_EQ(c.read(), c.expected);
  }
  prefs().DeleteAll();
  prefs().SetInt("LevelEnergy", 99);
  vars_->LoadAll();
  // 99 is clamped to level 18 first, and the refill then uses 300 + 50 * 18 = 1200.
  EXPECT_EQ(vars_->EnergyCount().Value(), 1200);  // refilled to the clamped maximum
}

TEST_F(ProgressTest, ANegativeLevelNumberIsRefused) {
  // Only IterateLevelNumber sets it, and it stops at the largest number, so no public call can ask
  // for a negative one: the setter is reached directly.
  prefs().SetInt("LevelNumber", 4);
  vars_->LoadAll();
  int changes = 0;
  vars_->ChangeLevelNumberEvent.Subscribe([&](int) { ++changes; });
  for (int bad : {-1, std::numeric_limits<int>::min()}) {
    try {
      GameVariablesTestAccess::SetLevelNumber(*vars_, bad);
      // Reached only if the setter did not throw.
      ADD_FAILURE() << "a negative level number was taken: " << vars_->LevelNumber();
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find("value"), std::string::npos) << e.what();
    }
  }
  // The refusal comes before any change: the value in memory, the stored key and the event are all
  // untouched after both attempts.
  EXPECT_EQ(vars_->LevelNumber(), 4);
  EXPECT_EQ(prefs().GetInt("LevelNumber"), 4);
  EXPECT_EQ(changes, 0);
}

// The largest numbers a store can give: nothing overflows, no price goes negative, and the next level
// is still reached (the largest level number stays, as levels past the last are drawn at random).
TEST_F(ProgressTest, TheLargestStoredNumbersNeverOverflow) {
  constexpr int kMax = std::numeric_limits<int>::max();
  for (const char* key : {"LevelNumber", "LevelCoin", "CardVeteran", "CardSwat"}) prefs().SetInt(key, kMax);
  vars_->LoadAll();
  // The price stops at the largest int instead of wrapping round to a negative number.
  EXPECT_EQ(vars_->CoinsPrice(), kMax);
  vars_->UpgradeCoinLevel();
  EXPECT_EQ(vars_->LevelCoin().Value(), kMax);
  // Credit and income level are both 2147483647 here. Their sum wrapped in 32 bits would be -2 and
  // empty the wallet, but the result must be the cap.
  vars_->AddCoins(kMax);
  EXPECT_EQ(vars_->CoinsCount().Value(), 999999);
  vars_->AddCards(CardVeteran(kMax));
  vars_->AddCards(CardSwat(5));
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), kMax);
  EXPECT_EQ(vars_->CardsSwatCount().Value(), kMax);
  int raised = 0;
  vars_->ChangeLevelNumberEvent.Subscribe([&](int) { ++raised; });
  // One more would wrap to a negative number, which the setter refuses by throwing. The number
  // stays where it is instead, and no change is announced.
  EXPECT_NO_THROW(vars_->IterateLevelNumber());
  EXPECT_EQ(vars_->LevelNumber(), kMax);
  EXPECT_EQ(raised, 0);
}

TEST_F(ProgressTest, DeveloperKeysAddEnergyCoinsAndCards) {
  // With full energy the key's 100 would be lost at the maximum, so the store is emptied first.
  vars_->TrySpendEnergy(300);
  vars_->UpgradeCoinLevel();
  engine().scripted().PressKey(platform::Key::W);
  engine().scripted().PressKey(platform::Key::G);
  engine().scripted().PressKey(platform::Key::H);
  Frames(1);
  // At least 100, since a regeneration tick may land in the same frame. The coins are exactly 5000
  // plus the income level of 1.
  EXPECT_GE(vars_->EnergyCount().Value(), 100);
  EXPECT_EQ(vars_->CoinsCount().Value(), 5001);
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), 5);
}

TEST_F(ProgressTest, TemporaryLevelValuesClear) {
  TemporaryLevelVariables t;
  t.AddCoins(40);
  t.AddCoins(2);
  t.SetIsWin(true);
  EXPECT_EQ(t.CoinsCount().Value(), 42);
  t.ClearData();
  EXPECT_EQ(t.CoinsCount().Value(), 0);
  EXPECT_FALSE(t.IsWin());
}

// ---- settings assets ----

class SettingsTest : public ProgressTest {};

TEST_F(SettingsTest, SquadNumbersComeFromTheStoreWhateverTheAssetHolds) {
  auto* gs = assets_.GetDataAsset<GameSettings>(AssetPath::GameSettingsPath);
  gs->Construct(&store_);
  // Neither number is saved, so Load replaces both: with no stored keys the counts return to 2
  // squads and 1 support unit.
  gs->SetCountSoldierSquad(4);
  gs->SetCountSupportInSquad(7);
  gs->Load();
  EXPECT_EQ(gs->CountSoldierInSquad(), 3);
  EXPECT_EQ(gs->CountSoldierSquad(), 2);
  EXPECT_EQ(gs->CountSupportInSquad(), 1);
  EXPECT_EQ(gs->CountSupportSquad(), 1);
  EXPECT_EQ(gs->CountTankInSquad(), 1);
  EXPECT_EQ(gs->MaxCountSoldierSquad(), 4);
  EXPECT_EQ(gs->MaxCountSupportSquad(), 2);

  gs->SetCountSoldierSquad(3);
  gs->Save();
  EXPECT_EQ(prefs().GetInt("soldierSquad", 0), 3);
  prefs().SetInt("supportSquad", 9);  // beyond what the upgrades reach
  gs->Load();
  EXPECT_EQ(gs->CountSoldierSquad(), 3);
  EXPECT_EQ(gs->CountSupportSquad(), 2);
}

TEST_F(SettingsTest, StoredSquadSizesStayWithinTenUnits) {
  auto* gs = assets_.GetDataAsset<GameSettings>(AssetPath::GameSettingsPath);
  gs->Construct(&store_);
  const struct {
    int stored;
    int read;
  } cases[] = {{1000000, 10}, {11, 10}, {10, 10}, {4, 4}, {0, 1}, {-7, 1}};
  // Sizes are held between 1 and 10: 11 reads as 10, 0 as 1, and 4 is left alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    prefs().SetInt("soldierInSquad", c.stored);
    prefs().SetInt("supportInSquad", c.stored);
    gs->Load();
    EXPECT_EQ(gs->CountSoldierInSquad(), c.read);
    EXPECT_EQ(gs->CountSupportInSquad(), c.read);
  }
}

TEST_F(SettingsTest, ItemFlagsReadAsTheirDefaultsUntilWritten) {
  ASSERT_FALSE(vars_->AllSettings().empty());
  for (PropertySettings* s : vars_->AllSettings()) {
    SCOPED_TRACE(s->name());
    EXPECT_EQ(s->IsOpened(), s->OpenDefault());
    EXPECT_EQ(s->IsSelected(), s->SelectDefault());
    EXPECT_EQ(s->IsLocked(), s->LockDefault());
  }
  PropertySettings* veteran = assets_.GetDataAsset<PropertySettings>("Soldiers/Veteran");
  veteran->SetIsOpened(true);
  veteran->SetIsLocked(true);
  veteran->Save();  // written, not yet saved
  EXPECT_EQ(prefs().GetInt("OpenVeteran", 0), 1);
  // Save also writes a flag nobody changed: the 0 is stored, as an absent key would have given 9.
  EXPECT_EQ(prefs().GetInt("SelectVeteran", 9), 0);
  // Changed in memory only, so that the true read after Load can have come from nowhere but the
  // store.
  veteran->SetIsOpened(false);
  veteran->Load();
  EXPECT_TRUE(veteran->IsOpened());
  prefs().SetInt("LockVeteran", 0);
  prefs().SetInt("SelectVeteran", 2);  // any number above 0 is true
  veteran->Load();
  EXPECT_FALSE(veteran->IsLocked());
  EXPECT_TRUE(veteran->IsSelected());
}

TEST_F(SettingsTest, EachCategoryHasOneSelectedItemAndNamesAreUnique) {
  std::set<std::string> names;
  for (const char* folder : {AssetPath::SoldiersPath, AssetPath::SupportsPath, AssetPath::SkillsPath, AssetPath::UltimatePath}) {
    int selected = 0;
    for (auto* s : assets_.GetAllDataAssets<PropertySettings>(folder)) {
      selected += s->SelectDefault() ? 1 : 0;
      // The set spans all four folders, because the stored keys are built from the item's name, as
      // in OpenVeteran. Two items sharing a name would share their flags.
      EXPECT_TRUE(names.insert(s->name()).second) << s->name();
    }
    EXPECT_EQ(selected, 1) << folder;
  }
  for (const char* n : {"Newbie", "Veteran", "Swat", "Healer", "Miner", "Grenade", "Snipe", "Ultimate"})
    EXPECT_TRUE(names.count(n)) << n;
}

}  // namespace
