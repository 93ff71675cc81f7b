// The level loop driven in one process: waits, rewards paid once, what is stored when, retry and next.
#include <fstream>

#include "framework/events/event_bus.h"
#include "framework/progress/game_variables.h"
#include "framework/settings/game_settings.h"
#include "support/game_test_support.h"
#include "ui/game_flow_popups.h"
#include "ui/overlay_popup.h"
#include "ui/popup.h"
#include "ui/ui_factory.h"

using namespace game;

namespace {

// Plays the level loop by raising the popups' click events and the bus broadcasts directly, then
// running frames until the state machine arrives where it should. SetUp starts the game and
// returns once GameReadyState is active, so each test begins with a loaded level. Popups, progress
// and bus are taken from the running game's services, which lets a test change and read what the
// states themselves use. StartLevel has to come before a broadcast win or loss, and delays are
// measured on the game clock.
class LoopTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    boot_ = StartGame();
    ASSERT_TRUE(WaitFor<GameReadyState>());
  }
  template <class S>
  bool WaitFor(double seconds = 3) {
    // Checks the state while frames run and returns false once the limit passes, so callers have
    // to assert the result. boot_ must already be set.
    return RunUntil([&] { return boot_->Machine()->IsActive<S>(); }, seconds);
  }
  template <class S>
  bool Active() {
    return boot_->Machine()->IsActive<S>();
  }
  double Now() { return world().time().time; }
  IUiFactory& ui() { return *Service<IUiFactory>(); }
  IGameVariables& vars() { return *Service<IGameVariables>(); }
  IEventBus& bus() { return *Service<IEventBus>(); }
  platform::PrefStore& prefs() { return platform::PrefStore::Main(); }

  // From the start click to play; the click is repeated, and the upgrade screen's go button too.
  void StartLevel() {
    ui().GetStartPopup()->StartButtonClickEvent.Invoke();
    ui().GetStartPopup()->StartButtonClickEvent.Invoke();
    ui().GetUpgradePopup()->StartButtonClickEvent.Invoke();
    // Play begins about 0.6 s after the first click, so a limit of one second leaves room.
    ASSERT_TRUE(WaitFor<GameplayState>(1));
  }

  GameBootstrapper* boot_ = nullptr;
};

TEST_F(LoopTest, TheCurtainClosesHalfASecondAfterTheLevelIsReady) {
  EXPECT_TRUE(boot_->Curtain()->IsOpen());
  // SetUp stops as soon as the ready state is active, so this is the moment the level became
  // ready.
  const double ready = Now();
  ASSERT_TRUE(RunUntil([&] { return !boot_->Curtain()->IsOpen(); }, 1));
  EXPECT_NEAR(Now() - ready, 0.5, 0.02);
}

TEST_F(LoopTest, AStartClickClosesBothScreensAndPlayBeginsOnce) {
  int plays = 0;
  bus().GamePlayStartEvent().Subscribe([&] { ++plays; });
  ui().GetUpgradePopup()->OpenPopup();
  const double click = Now();
  ui().GetUpgradePopup()->StartButtonClickEvent.Invoke();
  ui().GetStartPopup()->StartButtonClickEvent.Invoke();
  RunUntil([&] { return !ui().GetStartPopup()->IsOpen(); }, 1);
  EXPECT_NEAR(Now() - click, 0.5, 0.02);
  EXPECT_FALSE(ui().GetUpgradePopup()->IsOpen());
  EXPECT_TRUE(Active<GameReadyState>());
  ASSERT_TRUE(WaitFor<GameplayState>(1));
  // The screens close at 0.5 s with the ready state still active, and play follows 0.1 s later.
  EXPECT_NEAR(Now() - click, 0.6, 0.02);
  EXPECT_TRUE(ui().GetOverlayPopup()->IsOpen());
  // The second click gets time to start play again if it were not ignored. The count of 1 shows
  // that it was.
  RunFor(1);
  EXPECT_EQ(plays, 1);
  EXPECT_TRUE(Active<GameplayState>());
}

TEST_F(LoopTest, AWonLevelPaysOnceThenTheNextLevelNumberIsStoredBeforeItLoads) {
  vars().UpgradeCoinLevel();
  vars().UpgradeCoinLevel();  // income level 2
  StartLevel();
  // These coins stay with the level until it is won. The wallet receives them together with the
  // win bonus.
  Service<ITemporaryLevelVariables>()->AddCoins(40);
  int finished = 0;
  bus().LevelFinishedEvent().Subscribe([&] { ++finished; });
  const double notice = Now();
  bus().BroadcastPlayerWin();
  // The first result decides the level: the repeated win and the late loss raise no further
  // LevelFinishedEvent.
  bus().BroadcastPlayerWin();
  bus().BroadcastPlayerLose();
  EXPECT_EQ(finished, 1);
  ASSERT_TRUE(WaitFor<WinState>(1));
  EXPECT_NEAR(Now() - notice, 0.7, 0.02);
  EXPECT_FALSE(ui().GetOverlayPopup()->IsOpen());
  // One credit: the level's coins, the bonus and the income level.
  EXPECT_EQ(vars().CoinsCount().Value(), 40 + 500 + 2);
  EXPECT_GE(vars().CardsVeteranCount().Value(), 2);
  EXPECT_LE(vars().CardsVeteranCount().Value(), 4);
  // The reward is drawn from 2 to 4 cards, so the number is kept to compare with what is stored
  // later.
  const int cards = vars().CardsVeteranCount().Value();
  EXPECT_FALSE(ui().GetWinPopup()->IsOpen());
  ASSERT_TRUE(RunUntil([&] { return ui().GetWinPopup()->IsOpen(); }, 2));
  // The win state comes at 0.7 s and its popup a second later.
  EXPECT_NEAR(Now() - notice, 1.7, 0.03);
  RunFor(2);
  EXPECT_TRUE(Active<WinState>());

  ui().GetWinPopup()->NextLevelEvent.Invoke();
  ui().GetWinPopup()->NextLevelEvent.Invoke();
  EXPECT_TRUE(boot_->Curtain()->IsOpen());
  EXPECT_FALSE(prefs().HasKey("CoinsCount"));  // earned, not yet stored
  ASSERT_TRUE(WaitFor<LoadLevelState>(1));
  // Read on entering the load state, before the next level is ready: the new number and the
  // earnings must already be stored. The wallet is 40 + 500 + 2 = 542.
  EXPECT_EQ(prefs().GetInt("LevelNumber", -1), 1);
  EXPECT_EQ(prefs().GetInt("CoinsCount", -1), 542);
  EXPECT_EQ(prefs().GetInt("CardVeteran", -1), cards);
  EXPECT_FALSE(ui().GetWinPopup()->IsOpen());
  ASSERT_TRUE(WaitFor<GameReadyState>(1));
  EXPECT_EQ(vars().LevelNumber(), 1);
  EXPECT_EQ(vars().CoinsCount().Value(), 542);  // paid once
  // A second load caused by the repeated click would show up in this time.
  RunFor(2);
  EXPECT_TRUE(Active<GameReadyState>());
}

TEST_F(LoopTest, ALostLevelCreditsNothingAndRetriesTheSameLevel) {
  auto* settings = Service<GameSettings>();
  settings->SetCountSoldierSquad(3);  // bought on the upgrade screen
  StartLevel();
  Service<ITemporaryLevelVariables>()->AddCoins(75);
  bus().BroadcastPlayerLose();
  // A win that arrives after the loss changes nothing: the lose state still follows and no coins
  // or cards are credited.
  bus().BroadcastPlayerWin();
  ASSERT_TRUE(WaitFor<LoseState>(1));
  RunFor(1.5);
  EXPECT_TRUE(Active<LoseState>());
  EXPECT_TRUE(ui().GetLosePopup()->IsOpen());
  EXPECT_EQ(vars().CoinsCount().Value(), 0);
  EXPECT_EQ(vars().CardsVeteranCount().Value(), 0);

  ui().GetLosePopup()->RetryLevelEvent.Invoke();
  ui().GetLosePopup()->RetryLevelEvent.Invoke();
  ASSERT_TRUE(WaitFor<GameReadyState>(2));
  EXPECT_EQ(vars().LevelNumber(), 0);
  // The fallback of -1 tells a stored level 0 from a key that was never written.
  EXPECT_EQ(prefs().GetInt("LevelNumber", -1), 0);
  EXPECT_EQ(Service<ITemporaryLevelVariables>()->CoinsCount().Value(), 0);
  EXPECT_EQ(settings->CountSoldierSquad(), 3);  // saved on exit, loaded again with the level
  EXPECT_EQ(prefs().GetInt("soldierSquad", -1), 3);
  EXPECT_FALSE(ui().GetLosePopup()->IsOpen());
}

TEST_F(LoopTest, TheTraceShowsEveryStateAndBroadcastInOrder) {
  const std::string trace = testing::TempDir() + "loop_trace.jsonl";
  ASSERT_TRUE(platform::Trace::Open(trace));
  // The trace was opened after SetUp, so the start-up states are not in it and the first line
  // expected is GameplayState.
  StartLevel();
  bus().BroadcastPlayerLose();
  ASSERT_TRUE(WaitFor<LoseState>(1));
  ui().GetLosePopup()->RetryLevelEvent.Invoke();
  ASSERT_TRUE(WaitFor<GameReadyState>(2));
  platform::Trace::Close();
  std::vector<std::string> seen;
  std::ifstream in(trace);
  double lastTime = -1;
  for (std::string l; std::getline(in, l);) {
    auto j = nlohmann::json::parse(l);
    // Messages and input share the trace and are skipped, leaving the order of states and
    // broadcasts.
    if (j["kind"] != "state" && j["kind"] != "event") continue;
    seen.push_back(j["kind"].get<std::string>() + ":" + j["name"].get<std::string>());
    // Several lines can fall in the same frame, so equal times are allowed and only a step
    // backwards fails.
    EXPECT_GE(j["time"].get<double>(), lastTime);
    EXPECT_GT(j["frame"].get<int>(), 0);
    lastTime = j["time"].get<double>();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"state:GameplayState", "event:GamePlayStartEvent", "event:PlayerLoseEvent",
                                            "event:LevelFinishedEvent", "state:LoseState", "state:LoadLevelState",
                                            "state:GameReadyState", "event:LevelLoadedEvent"}));
}

}  // namespace
