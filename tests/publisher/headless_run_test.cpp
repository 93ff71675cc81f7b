// The built game, headless, as a player runs it: the consent question answered with a click, a won
// level (the R key fires the finish) and a lost one (nobody defends the truck against the guards),
// then a second launch; the trace and the SDK's files are read back from outside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "publisher/saved_data_codec.h"
#include "support/built_game.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct GameRun {
  int status = -1;
  std::vector<json> trace;
  std::string log;
  // The "sdk" lines: the call's name, and for events and properties their first argument.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const auto& j : trace) {
      if (j["kind"] != "sdk") continue;
      std::string s = j["name"];
      if (s == "analytics.LogEvent" || s == "analytics.SetUserProperty") s += " " + j["data"]["args"][0].get<std::string>();
      out.push_back(s);
    }
    return out;
  }
  std::vector<json> Args(const std::string& name) const {
    std::vector<json> out;
    for (const auto& j : trace)
      if (j["kind"] == "sdk" && j["name"] == name) out.push_back(j["data"]["args"]);
    return out;
  }
};

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("convoy-sdk-run-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "data" / "identifier.uid", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  GameRun Play(const std::string& name, const std::string& script) {
    auto run = testing_support::RunBuiltGame(dir_, name, script);
    return {run.status, std::move(run.trace), std::move(run.log)};
  }
  std::string Decoded(const char* file) {
    std::ifstream in(dir_ / "data" / file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return Vantrel::Internal::SavedData::DecodeRecord(ss.str()).value_or("(unreadable)");
  }
  fs::path dir_;
};

TEST_F(HeadlessRunTest, TwoLevelsThenALaterLaunch) {
  // Consent applies to this player.
  std::ofstream(dir_ / "data" / "sdk_standins.json") << R"({"mediation": {"consentDialogState": 1}})";
  const GameRun first = Play("first", R"(wait 0.5
click VantrelLauncher/ConsentScreen/Panel/Accept
wait 1.5
click MainCanvas/StartPopup/Body/StartButton
wait 1.5
key R
wait 2.5
click MainCanvas/WinPopup/Body/NextButton
wait 2.5
click MainCanvas/StartPopup/Body/StartButton
wait 80
click MainCanvas/LosePopup/Body/RetryButton
wait 2
quit
)");
  ASSERT_EQ(first.status, 0);
  const auto calls = first.Calls();

  // The whole start-up, in its order, then the released events and the level events.
  const std::vector<std::string> startup = {
      "mediation.SetSdkKey", "mediation.SetUserId", "mediation.InitializeSdk", "mediation.SetHasUserConsent",
      "analytics.CheckAndFixDependenciesAsync", "analytics.SetUserId", "crash.SetUserId",
      "analytics.SetAnalyticsCollectionEnabled", "analytics.SetLogLevel", "analytics.SetUserProperty idfv",
      "remoteconfig.SetDefaultsAsync", "remoteconfig.FetchAsync", "remoteconfig.ActivateAsync",
      "remoteconfig.GetString", "remoteconfig.GetLong", "analytics.SetUserProperty ab_group",
      "analytics.SetUserProperty ab_test", "attribution.AddSessionCallbackParameter", "attribution.Start",
      "social.IsInitialized", "social.Init", "adnetwork.Initialize", "analytics.LogEvent Init"};
  std::vector<std::string> seen;
  for (const auto& c : calls)
    if (std::find(startup.begin(), startup.end(), c) != startup.end()) seen.push_back(c);
  EXPECT_EQ(seen, startup);
  EXPECT_EQ(first.Args("mediation.SetHasUserConsent"), std::vector<json>{json::array({true})});

  std::vector<std::string> levels;
  for (const auto& e : first.Args("analytics.LogEvent"))
    if (e[0] != "Init") levels.push_back(e[0].get<std::string>() + " " + e[1][0]["value"].get<std::string>());
  EXPECT_EQ(levels, (std::vector<std::string>{"level_start 0", "level_end 0", "level_start 1", "level_end 1"}));
  const auto progression = first.Args("productanalytics.AddProgressionEvent");
  ASSERT_EQ(progression.size(), 4u);
  EXPECT_EQ(progression[0], json::parse(R"(["Start", "Level0"])"));
  EXPECT_EQ(progression[1][0], "Complete");
  EXPECT_EQ(progression[3][0], "Fail");
  EXPECT_EQ(progression[3][1], "Level1");

  // The level events come after the start-up, each beside the game-flow event it reports.
  std::vector<std::string> order;
  for (const auto& j : first.trace) {
    if (j["kind"] == "event" && j["name"] != "LevelLoadedEvent" && j["name"] != "LevelFinishedEvent")
      order.push_back(j["name"]);
    if (j["kind"] == "sdk" && j["name"] == "analytics.LogEvent") order.push_back(j["data"]["args"][0]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Init", "GamePlayStartEvent", "level_start", "PlayerWinEvent", "level_end",
                                             "GamePlayStartEvent", "level_start", "PlayerLoseEvent", "level_end"}));

  for (const char* line : {"[AnalyticsModule]: Level_0 started", "[AnalyticsModule]: Level_0 finished with status: win, time: ",
                           "[AnalyticsModule]: Level_1 finished with status: lose, time: ",
                           "=========[INIT_SEQUENCE_FULLY_COMPLETE]========="})
    EXPECT_NE(first.log.find(line), std::string::npos) << line;

  const std::string user = Decoded("identifier.uid");
  EXPECT_NE(user.find("\"m_consentSatus\":1}"), std::string::npos) << user;
  EXPECT_EQ(Decoded("statsInfo.uid"), R"({"m_levelCount":2,"m_interCount":0,"m_rewardCount":0})");

  // A later launch: the same id, the stored answer (told to the ad-mediation SDK again), no "Init".
  const GameRun later = Play("later", "wait 1\nquit\n");
  ASSERT_EQ(later.status, 0);
  EXPECT_EQ(later.Args("mediation.SetUserId"), first.Args("mediation.SetUserId"));
  const auto again = later.Calls();
  EXPECT_EQ(std::count(again.begin(), again.end(), "analytics.LogEvent Init"), 0);
  EXPECT_EQ(later.Args("mediation.SetHasUserConsent"), std::vector<json>{json::array({true})});
  EXPECT_EQ(std::count(again.begin(), again.end(), "adnetwork.Initialize"), 1);
}

}  // namespace
