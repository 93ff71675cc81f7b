// Number abbreviation, and the HUD's counters in the real popups: the wallet and card counters of the
// start screen, the action bar's level coins and energy bar, and the win screen's "+N" line.
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/progress/cards.h"
#include "hud_test_support.h"
#include "ui/abbrevation_utility.h"
#include "ui/counters.h"
#include "ui/overlay_popup.h"

using namespace game;

namespace {

// The suffix follows the size before rounding, so 999999 becomes 1000.0k and not 1.0m. Halves
// round away from zero: 1050 gives 1.1k and -1050 gives -1.1k. Below 1000 there is no suffix and
// no forced decimal, so 999 stays 999 and 12.5 stays 12.5.
TEST(AbbrevationUtilityTest, LargeNumbersGetOneDecimalAndASuffix) {
  const struct {
    float number;
    const char* shown;
  } cases[] = {
      {0, "0"},           {999, "999"},         {1000, "1.0k"},         {1500, "1.5k"},       {1049, "1.0k"},
      {1050, "1.1k"},     {12345, "12.3k"},     {999949, "999.9k"},     {999999, "1000.0k"},  {2500000, "2.5m"},
      {3000000000.f, "3.0b"}, {-1500, "-1.5k"}, {-999, "-999"},         {12.5f, "12.5"},      {-1050, "-1.1k"},
      {1000000, "1.0m"},  {999950, "1000.0k"},  {1234567890.f, "1.2b"}, {4000, "4.0k"},       {3750, "3.8k"},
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
  // Longer than a whole count takes, so a count started by the new cards would already show 5.
  RunFor(1.2);
  EXPECT_EQ(TextAt(text), "0") << "only a showing starts a count";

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
