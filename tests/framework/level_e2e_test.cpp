// Levels driven headless through the real executable, as a player would (clicks on the popups' and the
// action bar's buttons; in the quick won level the R key fires the finish), with the stored values read
// back afterwards from outside the game: a won level, a lost one where nobody defends the truck, and
// the bundled demo, which wins the first two levels with action-bar clicks alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/prefs.h"
#include "support/built_game.h"

namespace fs = std::filesystem;

namespace {

struct GameRun {
  int status = -1;
  std::vector<nlohmann::json> trace;
  std::string log;

  // The names of the trace lines of these kinds, in order.
  std::vector<std::string> Names(std::initializer_list<const char*> kinds) const {
    std::vector<std::string> out;
    for (const auto& j : trace)
      for (const char* k : kinds)
        if (j["kind"] == k) out.push_back(j["name"].get<std::string>());
    return out;
  }
};

class LevelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("convoy-e2e-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  GameRun Play(const std::string& name, const std::string& script) {
    auto run = testing_support::RunBuiltGame(dir_, name, script);
    return {run.status, std::move(run.trace), std::move(run.log)};
  }

  // The stored progress, read by a process other than the game's.
  int Stored(const std::string& key) {
    platform::PrefStore store;
    EXPECT_TRUE(store.Open((dir_ / "data" / "prefs.sqlite").string()));
    return store.HasKey(key) ? store.GetInt(key, -1) : -99;
  }

  fs::path dir_;
};

constexpr const char* kStart = R"(# the curtain lifts 0.5 s after the level is ready
wait 1.5
click MainCanvas/StartPopup/Body/StartButton
click MainCanvas/StartPopup/Body/StartButton
wait 1.5
)";

TEST_F(LevelEndToEnd, AWonLevelPaysOnceAndTheNextRunStartsTheNextLevel) {
  GameRun won = Play("won", std::string(kStart) + R"(key R
frames 1
key R
wait 2.5
click MainCanvas/WinPopup/Body/NextButton
wait 2
quit
)");
  ASSERT_EQ(won.status, 0);
  EXPECT_EQ(won.Names({"state"}), (std::vector<std::string>{"BootstrapState", "LoadLevelState", "GameReadyState",
                                                            "GameplayState", "WinState", "LoadLevelState",
                                                            "GameReadyState"}));
  EXPECT_EQ(won.Names({"event"}), (std::vector<std::string>{"LevelLoadedEvent", "GamePlayStartEvent", "PlayerWinEvent",
                                                            "LevelFinishedEvent", "PlayerWinEvent", "LevelLoadedEvent"}));
  for (const auto& j : won.trace) {
    EXPECT_TRUE(j["frame"].is_number_integer());
    EXPECT_TRUE(j["time"].is_number());
  }
  EXPECT_EQ(Stored("LevelNumber"), 1);
  EXPECT_EQ(Stored("CoinsCount"), 500);
  EXPECT_GE(Stored("CardVeteran"), 2);
  EXPECT_LE(Stored("CardVeteran"), 4);
  EXPECT_EQ(Stored("soldierSquad"), 2);
  EXPECT_EQ(Stored("SelectNewbie"), 1);

  GameRun next = Play("next", "wait 1\nquit\n");
  ASSERT_EQ(next.status, 0);
  EXPECT_NE(next.log.find("Levels/Level1"), std::string::npos);
}

TEST_F(LevelEndToEnd, ALevelWhereNobodyDefendsTheTruckIsLostCreditsNothingAndIsRetried) {
  // No squad deployed: the guards of the first point destroy the standing truck.
  GameRun lost = Play("lost", std::string(kStart) + R"(wait 100
click MainCanvas/LosePopup/Body/RetryButton
wait 2
quit
)");
  ASSERT_EQ(lost.status, 0) << lost.log;
  EXPECT_EQ(lost.Names({"state"}), (std::vector<std::string>{"BootstrapState", "LoadLevelState", "GameReadyState",
                                                             "GameplayState", "LoseState", "LoadLevelState",
                                                             "GameReadyState"}));
  EXPECT_EQ(Stored("LevelNumber"), 0);
  EXPECT_EQ(Stored("CoinsCount"), 0);
  EXPECT_EQ(Stored("CardVeteran"), 0);
  EXPECT_EQ(Stored("supportSquad"), 1);
}

TEST_F(LevelEndToEnd, TheBundledDemoWinsTheFirstTwoLevelsWithActionBarClicksAlone) {
  std::ifstream in(std::string(CONVOY_DEFAULT_DATA_DIR) + "/demo.script");
  std::stringstream script;
  script << in.rdbuf();
  ASSERT_FALSE(script.str().empty());
  GameRun demo = Play("demo", script.str());
  ASSERT_EQ(demo.status, 0) << demo.log;
  int barClicks = 0;
  for (const auto& j : demo.trace) {
    if (j["kind"] != "input") continue;
    ASSERT_EQ(j["name"], "click") << j.dump() << ": the demo only clicks";
    const std::string path = j["data"]["path"];
    if (path.rfind("MainCanvas/OverlayPopup/", 0) == 0) ++barClicks;
    else EXPECT_TRUE(path.find("Popup/Body/") != std::string::npos) << path;
  }
  EXPECT_GT(barClicks, 0);
  EXPECT_EQ(demo.Names({"event"}), (std::vector<std::string>{"LevelLoadedEvent", "GamePlayStartEvent", "PlayerWinEvent",
                                                             "LevelFinishedEvent", "LevelLoadedEvent",
                                                             "GamePlayStartEvent", "PlayerWinEvent",
                                                             "LevelFinishedEvent"}));
  EXPECT_EQ(Stored("LevelNumber"), 1) << "advanced once, by the first win's next button";
  EXPECT_GT(Stored("CoinsCount"), 500) << "the win bonus and the guards' coins";
}

}  // namespace
