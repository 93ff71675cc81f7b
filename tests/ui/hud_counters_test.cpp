// Number abbreviation, and the HUD's counters in the real popups: the wallet and card counters of the
// start screen, the action bar's level coins and energy bar, and the win screen's "+N" line.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/progress/cards.h"
#include "hud_test_support.h"
#include "ui/abbrevation_utility.h"
#include "ui/counters.h"
#include "ui/overlay_popup.h"
#include "ui/shop_tab.h"

using namespace game;

namespace {

TEST(AbbrevationUtilityTest, LargeNumbersGetOneDecimalAndASuffix) {
  const struct {
    float number;
    const char* shown;
  } cases[] = {
      {0, "0"},           {999, "999"},         {1000, "1.0k"},         {1500, "1.5k"},       {1049, "1.0k"},
      {1050, "1.1k"},     {12345, "12.3k"},     {999949, "999.9k"},     {999999, "1000.0k"},  {2500000, "2.5m"},
      {3000000000.f, "3.0b"}, {-1500, "-1.5k"}, {-999, "-999"},         {12.5f, "12.5"},      {-1050, "-1.1k"},
      {1000000, "1.0m"},  {999950, "1000.0k"},  {1234567890.f, "1.2b"}, {4000, "4.0k"},       {3750, "3.8k"},
      // The ends of the int range, and past the float range: the sign stays, nothing wraps.
      {2147483647.f, "2.1b"}, {-2147483648.f, "-2.1b"}, {FLT_MAX, "340282400000000000000000000000.0b"},
      {INFINITY, "340282400000000000000000000000.0b"}, {-INFINITY, "-340282400000000000000000000000.0b"},
      {NAN, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbbrevationUtility::AbbreviateNumber(c.number), c.shown) << c.number;
}

class CountersTest : public hud_test::HudTest {
 protected:
  // Turns shown text back into a rough number. The text is already rounded, so 3750, shown as
  // 3.8k, comes back as 3800; use it for comparisons, not for exact values. Text without a leading
  // number gives 0.
  static int Parse(const std::string& shown) {
    // "1.9k" -> 1900, "+250" -> 250: good enough to see a roll move between its ends.
    float v = 0;
    char suffix = 0;
    std::sscanf(shown.c_str() + (shown[0] == '+' ? 1 : 0), "%f%c", &v, &suffix);
    // Rounds instead of truncating, because a float such as 1.9 isn't exact and its product could
    // fall just below 1900.
    return static_cast<int>(std::lround(v * (suffix == 'k' ? 1000 : suffix == 'm' ? 1000000 : 1)));
  }
  const char* kWallet = "StartPopup/Body/Wallet/Value";
};

TEST_F(CountersTest, TheWalletRollsUpAndDownToEachNewValue) {
  auto* counter = At<CoinsCounter>("StartPopup/Body/Wallet");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(TextAt(kWallet), "0");

  vars_->AddCoins(4000);
  // Together with the wait below, this brackets the roll: still under way after 0.1 seconds,
  // finished after 0.25.
  RunFor(0.1);
  const int halfway = Parse(TextAt(kWallet));
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 4000);
  RunFor(0.15);
  EXPECT_EQ(TextAt(kWallet), "4.0k");
  EXPECT_EQ(counter->LastValue(), 4000);

  ASSERT_TRUE(vars_->TrySpendCoins(250));
  // Checked early on purpose: a roll that started again from 0 would show a small number here.
  Frames(2);
  EXPECT_GT(Parse(TextAt(kWallet)), 3750) << "the roll down starts from the last value, 4000";
  RunFor(0.25);
  EXPECT_EQ(TextAt(kWallet), "3.8k");
  EXPECT_EQ(counter->LastValue(), 3750);
}

TEST_F(CountersTest, AChangeDuringARollEndsAtTheNewerValue) {
  auto* counter = At<CoinsCounter>("StartPopup/Body/Wallet");
  vars_->AddCoins(1000);
  RunFor(0.1);
  vars_->AddCoins(1000);
  // Now 0.25 seconds after the first change but 0.15 after the second. The first roll has stored
  // its end value, 1000, while the second is still running and stores 2000 later.
  RunFor(0.15);
  EXPECT_EQ(counter->LastValue(), 1000) << "the older roll has ended";
  RunFor(0.2);
  EXPECT_EQ(TextAt(kWallet), "2.0k");
  EXPECT_EQ(counter->LastValue(), 2000);
}

TEST_F(CountersTest, TheCardCounterCountsFromZeroEachTimeItIsShown) {
  const char* text = "StartPopup/Body/Cards/Value";
  EXPECT_EQ(TextAt(text), "0");
  vars_->AddCards(CardVeteran(5));
  RunFor(1.2);
  EXPECT_EQ(TextAt(text), "5") << "it follows the count while shown";

  ui().GetStartPopup()->ClosePopup();
  RunFor(0.5);
  ui().GetStartPopup()->OpenPopup();
  Frames(1);
  EXPECT_LE(Parse(TextAt(text)), 1);
  RunFor(0.5);
  const int midway = Parse(TextAt(text));
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 5);
  RunFor(0.6);
  EXPECT_EQ(TextAt(text), "5");
}

class CardCounterTest : public CountersTest {
 protected:
  // The counter's texts over `seconds`, frame by frame; each must be a plain whole number.
  std::vector<long long> Roll(const std::string& path, double seconds) {
    std::vector<long long> seen;
    const double end = world().time().unscaled_time + seconds;
    while (world().time().unscaled_time < end) {
      Frames(1);
      const std::string shown = TextAt(path);
      EXPECT_FALSE(shown.empty());
      EXPECT_EQ(shown.find_first_not_of("0123456789"), std::string::npos) << shown;
      seen.push_back(std::stoll(shown));
    }
    return seen;
  }
  // Whether `seen` goes monotonically from about `from` to exactly `to`, passing values between.
  static void ExpectCount(const std::vector<long long>& seen, long long from, long long to) {
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), to);
    bool between = false;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_GE(seen[i], std::min(from, to)) << i;
      EXPECT_LE(seen[i], std::max(from, to)) << i;
      if (i > 0) {
        EXPECT_TRUE(from <= to ? seen[i] >= seen[i - 1] : seen[i] <= seen[i - 1]) << i;
      }
      between |= seen[i] != from && seen[i] != to;
    }
    EXPECT_TRUE(between) << "it counts, not jumps";
  }
};

// The start screen's card counter follows the developer key's cards as they come, counting up from
// what it showed, as the wallet beside it does.
TEST_F(CardCounterTest, TheStartScreenFollowsTheCardsAsTheyCome) {
  const char* text = "StartPopup/Body/Cards/Value";
  RunFor(1.2);
  ASSERT_EQ(TextAt(text), "0");
  engine().scripted().PressKey(platform::Key::H);
  ExpectCount(Roll(text, 1.2), 0, 5);
  engine().scripted().PressKey(platform::Key::H);
  vars_->AddCoins(4000);
  ExpectCount(Roll(text, 1.2), 5, 10);
  EXPECT_EQ(TextAt(kWallet), "4.0k") << "the wallet follows too";
}

class CardsOnTheUpgradeScreen : public CardCounterTest {
 protected:
  void BeforeBoot() override {
    platform::PrefStore::Main().SetInt("CardVeteran", 15);
    platform::PrefStore::Main().SetInt("CoinsCount", 4000);
  }
};

// Unlocking the Sapper with 10 of 15 cards on the upgrade screen: the counter counts down to 5 while
// the card offers its price.
TEST_F(CardsOnTheUpgradeScreen, TheCounterFollowsAnUnlock) {
  const char* text = "UpgradePopup/Body/Cards/Value";
  OpenUpgradeScreen();
  RunFor(1.2);
  ASSERT_EQ(TextAt(text), "15");
  ASSERT_TRUE(ClickAndSettle("UpgradePopup/Body/Shop/Tabs/SupportsTab"));
  const std::string card = "UpgradePopup/Body/Shop/Supports/Content/Miner";
  ASSERT_TRUE(platform::ui::Click(engine(), "MainCanvas/" + card));
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), 5);
  ExpectCount(Roll(text, 1.2), 15, 5);
  EXPECT_EQ(TextAt(card + "/Price/Value"), "buy 3500");

  // The start screen shown again counts from 0, as every showing does.
  ASSERT_TRUE(platform::ui::Click(engine(), "MainCanvas/UpgradePopup/Body/BackButton"));
  ExpectCount(Roll("StartPopup/Body/Cards/Value", 1.2), 0, 5);
}

// Stored card counts up to the int maximum show whole, at every frame of the count and at its end.
class HugeCardCounts : public CardCounterTest, public ::testing::WithParamInterface<int> {
 protected:
  void BeforeBoot() override { platform::PrefStore::Main().SetInt("CardVeteran", GetParam()); }
};

TEST_P(HugeCardCounts, ShowWholeAtEverySize) {
  const char* text = "StartPopup/Body/Cards/Value";
  ui().GetStartPopup()->ClosePopup();
  RunFor(0.5);
  ui().GetStartPopup()->OpenPopup();
  ExpectCount(Roll(text, 1.2), 0, GetParam());
  EXPECT_EQ(TextAt(text), std::to_string(GetParam()));
}

// The int maximum, a float's rounding of it up past the maximum, the first int a float cannot hold.
INSTANTIATE_TEST_SUITE_P(Counts, HugeCardCounts, ::testing::Values(INT_MAX, 2147483583, 16777217, 1000));

TEST_F(CountersTest, TheWinLineShowsTheLargestLevelCoinsWithoutWrapping) {
  const char* text = "WinPopup/Body/Reward/Value";
  level_->ClearData();
  level_->AddCoins(INT_MAX);
  ui().GetWinPopup()->OpenPopup();
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    EXPECT_EQ(TextAt(text).find('-'), std::string::npos) << TextAt(text);
  }
  EXPECT_EQ(TextAt(text), "+2.1b");
}

TEST_F(CountersTest, TheActionBarShowsLevelCoinsAndEnergy) {
  ui().GetOverlayPopup()->OpenPopup();
  Frames(2);
  const int max = vars_->MaxEnergy();
  // Guards the divisions by max below.
  ASSERT_GT(max, 0);
  EXPECT_EQ(TextAt("OverlayPopup/Body/EnergyBar/Value"), std::to_string(vars_->EnergyCount().Value()));
  EXPECT_FLOAT_EQ(At<platform::Image>("OverlayPopup/Body/EnergyBar/Fill")->fillAmount(),
                  static_cast<float>(vars_->EnergyCount().Value()) / static_cast<float>(max));

  ASSERT_TRUE(vars_->TrySpendEnergy(40));
  level_->AddCoins(1500);
  Frames(1);
  // Read again after the frame, not worked out as the old value minus 40, because energy refills
  // in the meantime.
  const int energy = vars_->EnergyCount().Value();
  EXPECT_EQ(TextAt("OverlayPopup/Body/EnergyBar/Value"), std::to_string(energy)) << "within a frame";
  EXPECT_FLOAT_EQ(At<platform::Image>("OverlayPopup/Body/EnergyBar/Fill")->fillAmount(),
                  static_cast<float>(energy) / static_cast<float>(max));
  // The pointer sits at the fill's end: on a bar 300 wide and half full it belongs at x = 150,
  // give or take 2 percent of the width, here 6.
  auto* pointer = At<ProgressPointer>("OverlayPopup/Body/EnergyBar/Pointer");
  Frames(1);
  // Energy refills meanwhile, so the pointer may trail the fill by a frame.
  EXPECT_NEAR(pointer->rectTransform->anchoredPosition().x, pointer->image->fillAmount() * pointer->imageSize.x,
              pointer->imageSize.x * 0.02f);
  EXPECT_GT(pointer->rectTransform->anchoredPosition().x, 0.f);

  // Energy is shown at once, but the coins roll, so their text is read after a pause.
  RunFor(0.5);
  EXPECT_EQ(TextAt("OverlayPopup/Body/CounterCash/Value"), "1.5k");
}

TEST_F(CountersTest, TheWinLineCountsUpFromZeroEveryTimeItIsShown) {
  const char* text = "WinPopup/Body/Reward/Value";
  // The second amount is smaller, so a count that went on from the previous 1500 would not begin
  // at +0.
  for (int coins : {1500, 320}) {
    // Without this the second round would hold 1820 coins instead of 320.
    level_->ClearData();
    level_->AddCoins(coins);
    ui().GetWinPopup()->OpenPopup();
    Frames(1);
    EXPECT_EQ(TextAt(text), "+0") << coins;
    RunFor(0.3);
    EXPECT_EQ(TextAt(text), "+" + AbbrevationUtility::AbbreviateNumber(static_cast<float>(coins)));
    ui().GetWinPopup()->ClosePopup();
    // Lets the popup finish closing before the next round opens it, since each count has to begin
    // with a new showing.
    RunFor(0.5);
  }
}

}  // namespace
