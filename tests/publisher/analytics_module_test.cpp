// The analytics module in the running game: every level start and end reported to the publisher SDK
// and to product analytics, with the level id and the level's wall-clock seconds.
#include "framework/events/event_bus.h"
#include "framework/game_bootstrapper.h"
#include "framework/services/all_services.h"
#include "framework/states/game_states.h"
#include "publisher/analytics_module.h"
#include "publisher/publisher_test_support.h"
#include "ui/game_flow_popups.h"
#include "ui/ui_factory.h"

using namespace publisher_test;
using namespace game;

namespace {

// Boots the game from its Start scene, starts a level through the real start popup, ends it over
// the event bus, and compares what the SDKs recorded with expected text. SetUp waits until the
// game is ready and the SDK is initialized, so a test can start a level straight away. The helpers
// flatten each recorded event or call into one string, which lets a single check cover order,
// count and values. A separate test without the engine covers the rounding of seconds.
class AnalyticsModuleTest : public SdkTest {
 protected:
  void SetUp() override {
    platform::PrefStore::Main().Close();
    SdkTest::SetUp();
    platform::log::Init(dir_, true);
    engine_->world().scenes().LoadScene("Start");
    for (auto* root : engine_->world().Roots())
      if (auto* b = root->GetComponentInChildren<GameBootstrapper>()) boot_ = b;
    // Stops here when no root holds the bootstrapper, because the wait below dereferences boot_ on
    // each check.
    ASSERT_TRUE(boot_);
    ASSERT_TRUE(engine_->RunUntil(
        [&] { return boot_->Machine()->IsActive<GameReadyState>() && VantrelIntegration::SdkInitializedFinished(); }, 5));
  }
  void TearDown() override {
    platform::log::Shutdown();
    platform::log::SetQuiet(true);
    SdkTest::TearDown();
  }
  IEventBus& Bus() { return *AllServices::Container().Single<IEventBus>(); }
  void StartLevel() {
    AllServices::Container().Single<IUiFactory>()->GetStartPopup()->StartButtonClickEvent.Invoke();
    ASSERT_TRUE(engine_->RunUntil([&] { return boot_->Machine()->IsActive<GameplayState>(); }, 2));
  }
  // (event name, level id, result, time) of each level event; (status, name, score) of each progression.
  std::vector<std::string> LevelEvents() {
    std::vector<std::string> out;
    for (const auto& e : LoggedEvents()) {
      if (e[0] != "level_start" && e[0] != "level_end") continue;
      std::string s = e[0].get<std::string>() + " " + e[1][0]["value"].get<std::string>();
      // Parameters are read by position. The time goes through dump(), so an integer 30 ends the
      // string as "win 30", while a floating-point value would print as 30.0 and not match.
      if (e[0] == "level_end") s += " " + e[1][1]["value"].get<std::string>() + " " + e[1][2]["value"].dump();
      out.push_back(s);
    }
    return out;
  }
  std::vector<std::string> Progression() {
    std::vector<std::string> out;
    for (const auto& c : Sdk().Calls()) {
      if (c.name != "productanalytics.AddProgressionEvent") continue;
      std::string s;
      // dump() would put quotes around a string, so strings are taken raw and only other values
      // are dumped.
      for (const auto& a : c.args) s += (s.empty() ? "" : " ") + (a.is_string() ? a.get<std::string>() : a.dump());
      out.push_back(s);
    }
    return out;
  }
  // Shuts the log down before reading so the file is finished, then reopens it in another folder.
  // Later messages do not reach the text returned here, so call this after the steps being
  // checked.
  std::string Log() {
    platform::log::Shutdown();
    platform::log::SetQuiet(true);
    const std::string text = ReadFile(dir_ + "/convoy.log");
    platform::log::Init(dir_ + "/more", true);
    return text;
  }
  GameBootstrapper* boot_ = nullptr;
};

TEST_F(AnalyticsModuleTest, AWonLevelReportsItsSecondsToBothSdks) {
  EXPECT_TRUE(dynamic_cast<AnalyticsModule*>(AllServices::Container().Single<IAnalyticsModule>()));
  EXPECT_EQ(CallNames().front(), "productanalytics.Initialize") << "started with the services";
  StartLevel();
  engine_->RunFor(30);  // well before the guards of an undefended level destroy the truck
  Bus().BroadcastPlayerWin();
  EXPECT_EQ(LevelEvents(), (std::vector<std::string>{"level_start 0", "level_end 0 win 30"}));
  EXPECT_EQ(Progression(), (std::vector<std::string>{"Start Level0", "Complete Level0 30"}));
  const std::string log = Log();
  EXPECT_NE(log.find("[AnalyticsModule]: Level_0 started"), std::string::npos);
  EXPECT_NE(log.find("[AnalyticsModule]: Level_0 finished with status: win, time: 30"), std::string::npos);
}

TEST_F(AnalyticsModuleTest, ALossInTheFirstFrameAndASecondFinishBothMeasureFromTheStart) {
  StartLevel();
  // No frame runs between the start of the level and this loss, so its time is 0.
  Bus().BroadcastPlayerLose();
  engine_->RunFor(5);
  Bus().BroadcastPlayerLose();  // nothing prevents a second finish in the same level
  // The first finish does not end the measurement: the second one adds its own event, with 5
  // seconds.
  EXPECT_EQ(LevelEvents(), (std::vector<std::string>{"level_start 0", "level_end 0 lose 0", "level_end 0 lose 5"}));
  EXPECT_EQ(Progression(), (std::vector<std::string>{"Start Level0", "Fail Level0 0", "Fail Level0 5"}));
  EXPECT_NE(Log().find("[AnalyticsModule]: Level_0 finished with status: lose, time: 0"), std::string::npos);
}

TEST(AnalyticsModuleScore, RoundsHalvesToEven) {
  struct Case {
    double seconds;
    int score;
  };
  // A half goes to its even neighbour, so 2.5 gives 2 and 3.5 gives 4; rounding halves up would
  // give 3 for the first. 41.6 giving 42 rules out plain truncation.
  for (const Case& c : {Case{0, 0}, Case{2.5, 2}, Case{3.5, 4}, Case{41.6, 42}, Case{90, 90}, Case{0.49, 0}})
    EXPECT_EQ(AnalyticsModule::Score(c.seconds), c.score) << c.seconds;
}

}  // namespace
