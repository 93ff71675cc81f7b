// Every level template played from the start click to the win, headless, as a tester would, with
// public input only: the D key (200 damage to every swat unit) while swat guards stand at the point,
// then the action bar's tank and soldier squads (with the W key's energy) against the vehicles and
// towers. The level must end in PlayerWinEvent and WinState with the kill coins and the win bonus in
// the wallet; on the way the truck keeps to the track (through every stop point and the finish) and
// stays on its wheels.
#include "level_game.h"

using namespace game;

namespace {

class LevelPlay : public level_test::LevelGame, public testing::WithParamInterface<int> {};
class LevelSequence : public level_test::LevelGame {};

TEST_P(LevelPlay, PlaysFromTheStartClickToTheWin) {
  const int number = GetParam();
  BootAndPlay(number);
  ASSERT_EQ(level()->gameObject()->name(), "Level" + std::to_string(number));
  const auto stops = points();
  ASSERT_GE(stops.size(), 2u);
  int killCoins = 0;
  for (TrackPoint* p : stops) {
    ASSERT_FALSE(p->Units().empty()) << p->gameObject()->Path();
    for (const auto& u : p->Units()) killCoins += u->Coins();
  }
  int wins = 0;
  bus().PlayerWinEvent().Subscribe([&] { ++wins; });
  float lowestUp = 1, farthest = 0;
  const platform::Spline* track = level()->transform()->Find("Track/Path")->gameObject()->GetComponent<platform::Spline>();
  int frame = 0;
  auto watch = platform::rx::EveryUpdate([&] {
    const platform::Vec3 p = truck()->transform()->Position();
    lowestUp = std::min(lowestUp, truck()->transform()->Up().y);
    if (++frame % 10) return;  // the projection on the track is costly
    platform::Vec3 off = p - track->EvaluatePosition(track->Project(p));
    off.y = 0;
    farthest = std::max(farthest, glm::length(off));
  });

  const double start = Now();
  ASSERT_TRUE(PlayToWin(240)) << "the truck stands at z = " << truck()->transform()->Position().z;
  RecordProperty("game_seconds", std::to_string(Now() - start));
  watch.Dispose();
  EXPECT_EQ(wins, 1);
  for (TrackPoint* p : stops) EXPECT_TRUE(p->IsCleared()) << p->gameObject()->Path();
  EXPECT_TRUE(level()->Finish()->IsTriggered());
  EXPECT_GT(lowestUp, 0.9f) << "the truck tipped over";
  EXPECT_LT(farthest, 1.f) << "the truck left the track";
  RecordProperty("farthest_from_track", std::to_string(farthest));
  // Each kill pays its coins twice; the win adds its bonus (income level 0).
  EXPECT_EQ(vars().CoinsCount().Value(), WinState::WinBonus + 2 * killCoins);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelPlay, testing::Range(0, 7),
                         [](const testing::TestParamInfo<int>& i) { return "Level" + std::to_string(i.param); });

// Two levels in a row, through the win popup's next button, with units of the first level out: their
// deaths leave return timers that fire once the second level is built in a fresh scene. Run under the
// sanitizers too.
TEST_F(LevelSequence, TwoLevelsInARowThroughTheNextButton) {
  BootAndPlay(0);
  ASSERT_TRUE(RunUntil([&] { return pointWaiting() != nullptr; }, 30));
  Publish(MessageType::CreateSupports, SupportType::Newbie);
  Publish(MessageType::CreateSupports, SupportType::Healer);
  Publish(MessageType::CreateUltimate, UltimateType::Tank);
  RunFor(1);
  EXPECT_EQ(convoy().CountTanks(), 1);
  ASSERT_TRUE(PlayToWin(120));
  ASSERT_TRUE(RunUntil([&] { return platform::ui::Click(engine(), "MainCanvas/WinPopup/Body/NextButton"); }, 3));
  PressKey(platform::Key::D);  // the player's infantry falls too
  ASSERT_TRUE(RunUntil([&] { return Active<GameReadyState>(); }, 3));
  EXPECT_EQ(level()->gameObject()->name(), "Level1");
  EXPECT_EQ(vars().LevelNumber(), 1);
  RunFor(3.5);  // the return timers fire into the new level's pools
  ClickStart();
  EXPECT_EQ(convoy().CountTanks(), 0);
  ASSERT_TRUE(PlayToWin(200));
  EXPECT_EQ(vars().LevelNumber(), 1);
}

}  // namespace
