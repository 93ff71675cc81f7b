// The upgrade screen's buttons in the real game: squad upgrades with their price and count labels,
// the income and energy buttons with their affordable look, and what a won level stores of them.
#include "framework/settings/game_settings.h"
#include "hud_test_support.h"
#include "platform/animation/animation.h"
#include "ui/upgrade_buttons.h"

using namespace game;

namespace {

// Presses the upgrade screen's buttons and checks the price labels, counts, wallet and levels they
// change, then what a won level stores. The fixture seeds a squad count and coins in the
// preferences before the game boots, so the expected prices start from a known state. The tests
// follow the wallet step by step, because many checks depend on it being exactly at, below or far
// above a price. These constants are paths below the canvas; a raw platform click adds the canvas
// name.
constexpr const char* kSoldiers = "UpgradePopup/Body/Upgrades/SoldierSquads";
constexpr const char* kSupports = "UpgradePopup/Body/Upgrades/SupportSquads";
constexpr const char* kIncome = "UpgradePopup/Body/Upgrades/Income";
constexpr const char* kEnergy = "UpgradePopup/Body/Upgrades/Energy";

std::string Sub(const char* button, const char* child) { return std::string(button) + "/" + child; }

class UpgradeButtonsTest : public hud_test::HudTest {
 protected:
  // Written before the boot so that the game starts with them: two soldier squads, and 3000 coins,
  // just the price of the third.
  void BeforeBoot() override {
    platform::PrefStore::Main().SetInt("soldierSquad", 2);
    platform::PrefStore::Main().SetInt("CoinsCount", 3000);
  }
  void SetUp() override {
    HudTest::SetUp();
    settings_ = Service<GameSettings>();
    OpenUpgradeScreen();
  }
  bool Shown(const char* button) { return At(button)->activeSelf(); }
  GameSettings* settings_ = nullptr;
};

TEST_F(UpgradeButtonsTest, SquadUpgradesSpendRaiseTheCountAndHideWhenAllAreBought) {
  EXPECT_EQ(TextAt(Sub(kSoldiers, "PriceBack/Price")), "upgrade 3000");
  EXPECT_EQ(TextAt(Sub(kSoldiers, "Count")), "2/4");

  ASSERT_TRUE(ClickAndSettle(kSoldiers));
  EXPECT_EQ(vars_->CoinsCount().Value(), 0);
  EXPECT_EQ(settings_->CountSoldierSquad(), 3);
  EXPECT_EQ(TextAt(Sub(kSoldiers, "PriceBack/Price")), "upgrade 6000");
  EXPECT_EQ(TextAt(Sub(kSoldiers, "Count")), "3/4");

  // Too few coins: the press clip plays, nothing else changes.
  auto* clips = At<platform::Animation>(kSoldiers);
  // A direct click does not wait for things to settle, so the press clip can still be seen
  // playing; the 30 frames after it let a late change appear before the checks.
  ASSERT_TRUE(platform::ui::Click(engine(), std::string("MainCanvas/") + kSoldiers));
  EXPECT_TRUE(clips->IsPlaying("ButtonPress"));
  Frames(30);
  EXPECT_EQ(settings_->CountSoldierSquad(), 3);
  EXPECT_EQ(TextAt(Sub(kSoldiers, "PriceBack/Price")), "upgrade 6000");
  EXPECT_EQ(vars_->SoldierUpgradePrice(), 6000);

  // The two parts pay for the last soldier squad and the last support squad, so the wallet is back
  // at 0 after both clicks.
  vars_->AddCoins(6000 + 5000);
  ASSERT_TRUE(ClickAndSettle(kSoldiers));
  EXPECT_EQ(settings_->CountSoldierSquad(), 4);
  EXPECT_FALSE(Shown(kSoldiers)) << "everything bought";

  EXPECT_EQ(TextAt(Sub(kSupports, "Count")), "1/2");
  ASSERT_TRUE(ClickAndSettle(kSupports));
  EXPECT_EQ(settings_->CountSupportSquad(), 2);
  EXPECT_FALSE(Shown(kSupports));
  EXPECT_EQ(vars_->CoinsCount().Value(), 0);

  // Shown again, the bought-out buttons stay hidden.
  ASSERT_TRUE(ClickAndSettle("UpgradePopup/Body/BackButton"));
  OpenUpgradeScreen();
  EXPECT_FALSE(Shown(kSoldiers));
  EXPECT_FALSE(Shown(kSupports));

  WinAndGoOn("UpgradePopup/Body/GoButton");
  EXPECT_EQ(Stored("soldierSquad"), 4);
  EXPECT_EQ(Stored("supportSquad"), 2);
  EXPECT_EQ(Stored("SoldierCount"), -1) << "all bought";
  EXPECT_EQ(Stored("SupportCount"), -1);
  EXPECT_EQ(Stored("CoinsCount"), vars_->CoinsCount().Value());
}

TEST_F(UpgradeButtonsTest, IncomeAndEnergyButtonsShowTheirPriceAndTheWalletAgainstIt) {
  auto* income = At<IncomeUp>(kIncome);
  auto* energy = At<PowerUp>(kEnergy);
  auto* tile = At<platform::Image>(kIncome);
  ASSERT_TRUE(income && energy && tile);
  EXPECT_EQ(TextAt(Sub(kIncome, "PriceBack/Price")), "250");
  EXPECT_EQ(TextAt(Sub(kEnergy, "PriceBack/Price")), std::to_string(vars_->EneryUpgradePrice()));
  EXPECT_TRUE(income->IsActive());

  ASSERT_TRUE(vars_->TrySpendCoins(2800));  // 200 left, below the price
  // A frame runs before the look is read, which gives the button time to follow the wallet.
  Frames(1);
  EXPECT_FALSE(income->IsActive());
  EXPECT_EQ(tile->sprite, platform::Resources::Load<platform::Sprite>("Sprites/UI/UpgradeTileOff"));
  ASSERT_TRUE(ClickAndSettle(kIncome));
  EXPECT_EQ(vars_->CoinsCount().Value(), 200) << "the unaffordable look still tries, and fails";
  EXPECT_EQ(vars_->LevelCoin().Value(), 0);

  vars_->AddCoins(50);  // 250: just the price
  Frames(1);
  EXPECT_TRUE(income->IsActive());
  EXPECT_EQ(tile->sprite, platform::Resources::Load<platform::Sprite>("Sprites/UI/UpgradeTile"));
  ASSERT_TRUE(ClickAndSettle(kIncome));
  EXPECT_EQ(vars_->CoinsCount().Value(), 0);
  EXPECT_EQ(vars_->LevelCoin().Value(), 1);
  EXPECT_EQ(TextAt(Sub(kIncome, "PriceBack/Price")), "500");
  EXPECT_FALSE(income->IsActive());

  const int level = vars_->LevelEnergy().Value();
  const int price = vars_->EneryUpgradePrice();
  ASSERT_GT(price, 0);
  // At income level 1, adding price - 1 coins fills the empty wallet to exactly the price, so the
  // purchase below ends at 0.
  vars_->AddCoins(price - 1);  // the income level adds one
  Frames(1);
  EXPECT_TRUE(energy->IsActive());
  ASSERT_TRUE(ClickAndSettle(kEnergy));
  EXPECT_EQ(vars_->LevelEnergy().Value(), level + 1);
  EXPECT_EQ(vars_->CoinsCount().Value(), 0);
  // A negative price stands for the top level, where the label reads "MAX" instead of a number.
  EXPECT_EQ(TextAt(Sub(kEnergy, "PriceBack/Price")),
            vars_->EneryUpgradePrice() < 0 ? "MAX" : std::to_string(vars_->EneryUpgradePrice()));

  WinAndGoOn("UpgradePopup/Body/GoButton");
  EXPECT_EQ(Stored("LevelCoin"), 1);
  EXPECT_EQ(Stored("LevelEnergy"), level + 1);
}

TEST_F(UpgradeButtonsTest, TheEnergyButtonAtTheTopShowsMaxAndBuysNothing) {
  // Buys level after level until the price is no longer positive. The price is read again for the
  // spending, which comes before the level rises, so both calls use the same one.
  while (vars_->EneryUpgradePrice() > 0) {
    vars_->AddCoins(vars_->EneryUpgradePrice());
    ASSERT_TRUE(vars_->TrySpendCoins(vars_->EneryUpgradePrice()));
    vars_->UpgradeEnergyLevel();
  }
  // With this much money the inactive look and the failed purchase can only come from the top
  // level.
  vars_->AddCoins(100000);
  Frames(1);
  const int coins = vars_->CoinsCount().Value();
  const int level = vars_->LevelEnergy().Value();
  EXPECT_EQ(TextAt(Sub(kEnergy, "PriceBack/Price")), "MAX");
  EXPECT_FALSE(At<PowerUp>(kEnergy)->IsActive());
  ASSERT_TRUE(ClickAndSettle(kEnergy));
  EXPECT_EQ(vars_->CoinsCount().Value(), coins);
  EXPECT_EQ(vars_->LevelEnergy().Value(), level);
}

}  // namespace
