// The level as a whole: the factory's choice of template, the truck spawned at the leader, the start
// 0.5 s after play and after each cleared point, the leader waiting for a standing truck, the finish,
// and the truck's death losing the level.
#include "level_game.h"
#include "ui/game_flow_popups.h"
#include "ui/ui_factory.h"

using namespace game;

namespace {

class LevelFlow : public level_test::LevelGame {};

TEST_F(LevelFlow, TheStoredLevelNumberPicksTheTemplateAndPastTheLastOneADrawFromOneOn) {
  Boot(6);
  EXPECT_EQ(level()->gameObject()->name(), "Level6");
  auto* factory = dynamic_cast<LevelFactory*>(Service<ILevelFactory>());
  for (int n : {0, 3, 6}) EXPECT_EQ(factory->TemplateNumber(n, 7), n);
  std::set<int> drawn;
  for (int i = 0; i < 300; ++i) drawn.insert(factory->TemplateNumber(7 + i % 5, 7));
  EXPECT_EQ(drawn, (std::set<int>{1, 2, 3, 4, 5, 6})) << "Level0 is never drawn";
  EXPECT_EQ(factory->TemplateNumber(3, 1), 0) << "a single template serves every number";
}

TEST_F(LevelFlow, TheTruckStandsAtTheLeaderAndSetsOffHalfASecondAfterPlayBegins) {
  Boot(0);
  TrailFollower* leader = convoy().TrailFollower();
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(leader, level()->Follower());
  EXPECT_EQ(leader->Truck(), truck()->transform());
  EXPECT_EQ(mover()->FollowTarget(), leader->transform());
  EXPECT_EQ(level()->TruckCamera()->follow.Get(), truck()->transform());
  EXPECT_EQ(level()->TruckCamera()->lookAt.Get(), truck()->transform());
  RunFor(5);
  EXPECT_FALSE(mover()->IsMoving().Value());
  // The leader has run ahead of the standing truck and slowed to a halt near its greatest distance.
  const float gap = platform::math::Distance(leader->transform()->Position(), truck()->transform()->Position());
  EXPECT_NEAR(gap, leader->MaxDistance(), 0.3f);
  EXPECT_NEAR(leader->SplineFollower()->followSpeed(), 0.f, 0.5f);

  auto& messages = RecordMessages();
  ClickStart();
  const double play = Now();
  ASSERT_TRUE(RunUntil([&] { return mover()->IsMoving().Value(); }, 1));
  EXPECT_NEAR(Now() - play, 0.5, 0.03);
  EXPECT_EQ(messages, std::vector<MessageType>{MessageType::MoveToNextPoint});
  RunFor(3);
  // Driving: the truck keeps the leader well inside its greatest distance, so the leader runs.
  EXPECT_GT(leader->SplineFollower()->followSpeed(), 1.f);
  EXPECT_NEAR(TruckSpeed(), 6.f, 0.3f);
}

TEST_F(LevelFlow, TheLeaderWaitsWhileTheTruckStandsAtAPointAndRunsOnWhenItLeaves) {
  BootAndPlay(0);
  ASSERT_TRUE(RunUntil([&] { return pointWaiting() != nullptr; }, 20));
  // The guards hold their fire: every hit would shake the truck.
  for (const auto& guard : pointWaiting()->Units()) guard->SetCanAttack(false);
  TrailFollower* leader = convoy().TrailFollower();
  RunFor(4);
  ASSERT_NE(pointWaiting(), nullptr);
  EXPECT_TRUE(TruckStanding());
  EXPECT_LT(TruckSpeed(), 0.2f);
  const platform::Vec3 waitingAt = leader->transform()->Position();
  EXPECT_NEAR(platform::math::Distance(waitingAt, truck()->transform()->Position()), leader->MaxDistance(), 0.3f);
  RunFor(1);
  EXPECT_LT(platform::math::Distance(waitingAt, leader->transform()->Position()), 0.1f) << "the leader waits";

  PressKey(platform::Key::D);
  const double cleared = Now();
  ASSERT_TRUE(RunUntil([&] { return mover()->IsMoving().Value(); }, 2));
  EXPECT_NEAR(Now() - cleared, 0.5 + 1.0 / 60, 0.03);
  RunFor(1);
  EXPECT_GT(platform::math::Distance(waitingAt, leader->transform()->Position()), 2.f) << "the leader runs on";
}

TEST_F(LevelFlow, TheFinishStopsTheTruckThreeSecondsAfterItArrivesAndWinsTheLevel) {
  BootAndPlay(0);
  FinishPoint* finish = level()->Finish();
  std::vector<int> counts;
  finish->OnFinishEvent.Subscribe([&](int n) { counts.push_back(n); });
  int wins = 0;
  bus().PlayerWinEvent().Subscribe([&] { ++wins; });
  PressKey(platform::Key::D);  // every guard of the level falls; each point clears as the truck arrives
  ASSERT_TRUE(RunUntil([&] { return finish->IsTriggered(); }, 60));
  const double arrived = Now();
  EXPECT_TRUE(mover()->IsMoving().Value());
  ASSERT_TRUE(RunUntil([&] { return !counts.empty(); }, 4));
  EXPECT_NEAR(Now() - arrived, FinishPoint::FinishDelay, 0.03);
  EXPECT_FALSE(mover()->IsMoving().Value());
  EXPECT_EQ(counts, std::vector<int>{1}) << "the truck alone was counted";
  EXPECT_EQ(wins, 1);
  ASSERT_TRUE(RunUntil([&] { return Active<WinState>(); }, 1));
  RunFor(2);
  EXPECT_LT(TruckSpeed(), 0.2f) << "it stands at the finish";
}

TEST_F(LevelFlow, TheRKeyWinsAtAnyTimeAndEveryPressWinsAgain) {
  BootAndPlay(0);
  int wins = 0;
  bus().PlayerWinEvent().Subscribe([&] { ++wins; });
  std::vector<int> counts;
  level()->Finish()->OnFinishEvent.Subscribe([&](int n) { counts.push_back(n); });
  PressKey(platform::Key::R);
  Frames(1);
  PressKey(platform::Key::R);
  Frames(1);
  EXPECT_EQ(wins, 2);
  EXPECT_EQ(counts, (std::vector<int>{0, 0}));
  EXPECT_FALSE(level()->Finish()->IsTriggered()) << "the key neither counts the truck nor starts the timer";
}

TEST_F(LevelFlow, ALostLevelCreditsNothingAndRetriesTheSameLevelWithTheAttackFlagDown) {
  BootAndPlay(0);
  int loses = 0;
  bus().PlayerLoseEvent().Subscribe([&] { ++loses; });
  ASSERT_TRUE(RunUntil([&] { return pointWaiting() != nullptr; }, 20));
  EXPECT_TRUE(convoy().CanAttack());
  pointWaiting()->Units().front()->TakeDamage(1000);  // some coins for the level, none for the wallet
  EXPECT_GT(Service<ITemporaryLevelVariables>()->CoinsCount().Value(), 0);
  truck()->TakeDamage(truck()->MaxHP());
  Frames(1);
  EXPECT_FALSE(mover()->IsMoving().Value());
  EXPECT_EQ(loses, 1);
  // The point the truck died at clears: the convoy does not set off again.
  PressKey(platform::Key::D);
  RunFor(1);
  EXPECT_FALSE(mover()->IsMoving().Value());
  EXPECT_EQ(loses, 1);
  ASSERT_TRUE(RunUntil([&] { return Active<LoseState>(); }, 2));
  ASSERT_TRUE(RunUntil([&] { return platform::ui::Click(engine(), "MainCanvas/LosePopup/Body/RetryButton"); }, 3));
  ASSERT_TRUE(RunUntil([&] { return Active<GameReadyState>(); }, 3));
  EXPECT_EQ(level()->gameObject()->name(), "Level0");
  EXPECT_FALSE(convoy().CanAttack()) << "a fight of the lost level is not carried into the next";
  auto& prefs = platform::PrefStore::Main();
  EXPECT_EQ(prefs.GetInt("LevelNumber", -1), 0);
  EXPECT_EQ(prefs.GetInt("CoinsCount", -1), 0);
  EXPECT_EQ(prefs.GetInt("CardVeteran", -1), 0);
  EXPECT_EQ(prefs.GetInt("supportSquad", -1), 1);
  EXPECT_EQ(vars().CoinsCount().Value(), 0);
}

}  // namespace
