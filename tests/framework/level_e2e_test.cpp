// A won level driven headless through the real executable, as a player would (clicks on the popups'
// buttons; the R key fires the finish), with the stored values read back afterwards from outside the
// game. The lost level, which needs the truck destroyed, is played in process (tests/level).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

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

}  // namespace
