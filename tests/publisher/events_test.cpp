// Level events: queued until the SDK has started, their parameters in order with their types, the
// reached-level events, the session and background timers, the frame-rate figures, and the logger.
#include "publisher/publisher_test_support.h"
#include "publisher/saved_data_codec.h"
#include "publisher/vantrel_settings.h"

using namespace publisher_test;
using Vantrel::Internal::FPS_MeasureTool;
using Vantrel::Internal::SavedData::DecodeRecord;

namespace {

class EventsTest : public SdkTest {
 protected:
  // Has to return void, because ASSERT_TRUE leaves the function with a plain return.
  void StartSdk() {
    auto* launcher = SpawnLauncher();
    ASSERT_TRUE(RunStart(launcher));
    ASSERT_TRUE(launcher->InitSequenceComplete());
    Frames(2);  // the social network's activation follows a frame later
    // Cleared after the two frames, so that the late activation call is dropped as well.
    Sdk().ClearCalls();
  }
  // The parameters of the n-th logged event with this name: [name, type, value] each.
  json Params(const std::string& event, int n = 0) {
    // The name is compared first, so n counts down on matching events alone. With n = 1 and the
    // events level_start, level_end, level_start, the first match finds 1, lowers it to 0 and is
    // passed over; the third event then finds 0 and is returned.
    for (const auto& e : LoggedEvents())
      if (e[0] == event && n-- == 0) return e[1];
    // Without a match the result is a null json. Names turns that into an empty list, so a
    // comparison of names fails with a readable difference.
    return json();
  }
  static std::vector<std::string> Names(const json& params) {
    std::vector<std::string> out;
    for (const auto& p : params) out.push_back(p["name"]);
    return out;
  }
  std::vector<std::string> EventNames() {
    std::vector<std::string> out;
    for (const auto& e : LoggedEvents()) out.push_back(e[0]);
    return out;
  }
};

TEST_F(EventsTest, EventsWaitInTheQueueUntilTheSdkHasStarted) {
  VantrelIntegration::RaiseLevelStartEvent("0", true, "", "");
  engine_->RunFor(2);
  VantrelIntegration::RaiseLevelFinishedEvent("0", LevelFinishedResult::win, "", "", "");
  VantrelIntegration::RaiseLevelStartEvent("1", true, "", "");
  EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 3u);
  EXPECT_TRUE(LoggedEvents().empty());
  EXPECT_TRUE(Logged("===[In queue: 3 events]==="));

  auto* launcher = SpawnLauncher();
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 0u);
  // "Init" goes out ahead of the three events that were already waiting, and those follow in the
  // order they were raised.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"Init", "level_start", "level_end", "level_start"}));
  // No session was counting before the start.
  EXPECT_EQ(Params("level_start")[1]["value"], 0);
  EXPECT_EQ(Params("level_start", 1)[0]["value"], "1");

  // Once started, each event goes out at once.
  VantrelIntegration::RaiseLevelFinishedEvent("1", LevelFinishedResult::lose, "", "", "");
  EXPECT_EQ(EventNames().back(), "level_end");
  EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 0u);
}

TEST_F(EventsTest, LevelEventsCarryTheirParametersInOrderWithTheirTypes) {
  StartSdk();
  VantrelIntegration::RaiseLevelStartEvent("3", true, "", "");
  engine_->RunFor(41.6);
  VantrelIntegration::RaiseLevelFinishedEvent("3", LevelFinishedResult::lose, "", "", "");

  const json start = Params("level_start");
  EXPECT_EQ(Names(start), (std::vector<std::string>{"level_id", "time", "ad_time"}));
  EXPECT_EQ(start[0]["type"], "string");
  EXPECT_EQ(start[0]["value"], "3");
  EXPECT_EQ(start[1]["type"], "long");
  EXPECT_EQ(start[2]["type"], "long");
  EXPECT_EQ(start[2]["value"], 0);

  const json end = Params("level_end");
  // The three fps figures are here because the level start passed true as its second argument.
  // OptionalTextsAreLeftOutWhenEmpty passes false, and its level_end has none.
  EXPECT_EQ(Names(end),
            (std::vector<std::string>{"level_id", "result", "time", "ad_time", "fps_avg", "fps_perc_1", "fps_perc_5"}));
  EXPECT_EQ(end[1]["type"], "string");
  EXPECT_EQ(end[1]["value"], "lose");
  EXPECT_EQ(end[2]["type"], "long");
  // The level ran 41.6 seconds, so 41 and 42 both pass, whichever way the fraction is dropped.
  EXPECT_NEAR(end[2]["value"].get<int>(), 42, 1);
  for (int i = 4; i < 7; ++i) {
    EXPECT_EQ(end[i]["type"], "long");
    // A frame of 1/60 s can read as 59 after truncation, so both 59 and 60 are accepted.
    EXPECT_GE(end[i]["value"].get<int>(), 59);
    EXPECT_LE(end[i]["value"].get<int>(), 60);
  }

  // The user properties around them: level id before the start, the screen after each event.
  std::vector<std::string> around;
  // Goes through every recorded call, not just the analytics ones, so one more SDK call around a
  // level would change the list. Each call must have a text as its first argument.
  for (const auto& c : Sdk().Calls())
    around.push_back(c.name == "analytics.SetUserProperty" ? c.args[0].get<std::string>() + "=" + c.args[1].get<std::string>()
                                                           : c.args[0].get<std::string>());
  EXPECT_EQ(around, (std::vector<std::string>{"level_id=3", "level_start", "screen=game", "level_end", "screen=menu"}));
}

TEST_F(EventsTest, OptionalTextsAreLeftOutWhenEmpty) {
  StartSdk();
  // Every text is filled in here, so each one gets its parameter.
  // LevelEventsCarryTheirParametersInOrderWithTheirTypes passes empty texts, and its expected
  // names lack skin, reason, enemy and type.
  VantrelIntegration::RaiseLevelStartEvent("5", false, "desert", "story");
  VantrelIntegration::RaiseLevelFinishedEvent("5", LevelFinishedResult::manual_restart, "quit", "tank", "story");
  EXPECT_EQ(Names(Params("level_start")), (std::vector<std::string>{"level_id", "time", "ad_time", "skin", "type"}));
  EXPECT_EQ(Names(Params("level_end")),
            (std::vector<std::string>{"level_id", "result", "time", "ad_time", "reason", "enemy", "type"}));
  EXPECT_EQ(Params("level_end")[1]["value"], "manual_restart");
}

TEST_F(EventsTest, ReachedLevelEventsFollowThe4th9thAnd19thFinishedLevel) {
  StartSdk();
  std::vector<int> reached_after;
  for (int level = 1; level <= 20; ++level) {
    VantrelIntegration::RaiseLevelStartEvent(std::to_string(level), false, "", "");
    // Odd levels are won and even ones lost. The 4th is therefore a loss and the 9th and 19th are
    // wins, which shows that the reached-level event does not depend on the result.
    VantrelIntegration::RaiseLevelFinishedEvent(std::to_string(level),
                                                level % 2 ? LevelFinishedResult::win : LevelFinishedResult::lose, "",
                                                "", "");
    const auto names = EventNames();
    // rfind with position 0 can match at the very start only, which makes this a test for the
    // prefix.
    if (names.back().rfind("opt_lvl_", 0) == 0) {
      reached_after.push_back(level);
      EXPECT_EQ(names[names.size() - 2], "level_end");
      EXPECT_TRUE(LoggedEvents().back()[1].empty()) << "no parameters";
    }
  }
  EXPECT_EQ(reached_after, (std::vector<int>{4, 9, 19}));
  std::vector<std::string> opt;
  for (const auto& n : EventNames())
    if (n.rfind("opt_", 0) == 0) opt.push_back(n);
  // The number in the name is one above the count of finished levels: finishing the 4th gives
  // opt_lvl_5.
  EXPECT_EQ(opt, (std::vector<std::string>{"opt_lvl_5", "opt_lvl_10", "opt_lvl_20"}));
  EXPECT_EQ(DecodeRecord(ReadFile(StatsFile())), R"({"m_levelCount":20,"m_interCount":0,"m_rewardCount":0})");
}

TEST_F(EventsTest, ThreeFinishedLevelsOnAFreshInstallAreInTheStatisticsFile) {
  // No launcher exists here, so the events themselves can only wait in the queue. The level count
  // must reach the disk regardless, without waiting for the start.
  for (int i = 0; i < 3; ++i) VantrelIntegration::RaiseLevelFinishedEvent("0", LevelFinishedResult::win, "", "", "");
  EXPECT_EQ(DecodeRecord(ReadFile(StatsFile())), R"({"m_levelCount":3,"m_interCount":0,"m_rewardCount":0})");
}

// A level's time counts foreground seconds; a long stay in the background starts a new session.
TEST_F(EventsTest, BackgroundStaysAndTheLevelTime) {
  struct Case {
    double away;
    int expected;
  };
  // The foreground time is 50 + 45 = 95 seconds. A stay of 200 seconds away is left out of it,
  // while 400 seconds start a new session and leave just the 45 after the return. The limit thus
  // lies somewhere between 200 and 400 seconds.
  for (const Case& c : {Case{0, 95}, Case{200, 95}, Case{400, 45}}) {
    SCOPED_TRACE(c.away);
    // Each case needs its own launch, or the session and level time of the case before would run
    // on into it.
    Relaunch();
    StartSdk();
    VantrelIntegration::RaiseLevelStartEvent("1", false, "", "");
    engine_->RunFor(50);
    if (c.away > 0) {
      // Paused stands for the app being in the background. The engine's clock still moves on by
      // c.away, which is how the SDK can tell a short stay from a long one.
      engine_->world().SetPaused(true);
      engine_->RunFor(c.away);
      engine_->world().SetPaused(false);
    }
    engine_->RunFor(45);
    VantrelIntegration::RaiseLevelFinishedEvent("1", LevelFinishedResult::win, "", "", "");
    EXPECT_NEAR(Params("level_end")[2]["value"].get<int>(), c.expected, 1);
  }
}

TEST_F(EventsTest, ALevelStartDuringAMeasurementStartsAFreshOne) {
  StartSdk();
  VantrelIntegration::RaiseLevelStartEvent("1", true, "", "");
  // Readings fall at 0, 1, 2 and 3 seconds, which makes four.
  engine_->RunFor(3.5);
  EXPECT_EQ(VantrelIntegration::FPS_MeasureTool().CurrentMeasureCount(), 4);
  VantrelIntegration::RaiseLevelStartEvent("2", true, "", "");
  EXPECT_TRUE(Logged("FPS measurment was not over properly", V_LogType::Warning));
  // The four old readings are dropped, and the new measurement has taken its first one at once.
  EXPECT_EQ(VantrelIntegration::FPS_MeasureTool().CurrentMeasureCount(), 1);
  // Readings at 0, 1 and 2 seconds give three. If the old loop were still running, its readings
  // would push the count higher.
  engine_->RunFor(2.5);
  // Only the new loop takes readings: one at once, then one a second.
  EXPECT_EQ(VantrelIntegration::FPS_MeasureTool().CurrentMeasureCount(), 3);
}

TEST(FpsFigures, AverageAndPercentiles) {
  // The position in the sorted list is the fraction times (count - 1), with a straight line
  // between neighbours: 0.01 * 2 = 0.02, so 50 + 0.02 * 10 = 50.2. For 0.05 the position is 0.1,
  // which gives 51.
  EXPECT_DOUBLE_EQ(FPS_MeasureTool::Percentile({50, 60, 70}, 0.01), 50.2);
  EXPECT_NEAR(FPS_MeasureTool::Percentile({50, 60, 70}, 0.05), 51.0, 1e-9);
  EXPECT_EQ(FPS_MeasureTool::Percentile({42}, 0.05), 42);
  // The fraction 1.0 lands exactly on the last reading, so there is no neighbour above it to blend
  // with.
  EXPECT_EQ(FPS_MeasureTool::Percentile({1, 2, 3}, 1.0), 3);
  EXPECT_DOUBLE_EQ(FPS_MeasureTool::Average({50, 60, 70}), 60);
  // Infinity has no int32 value, and converting it directly is undefined in C++. The helper
  // settles on the smallest integer.
  EXPECT_EQ(Vantrel::Internal::TruncateToInt32(1.0 / 0.0), INT32_MIN);
  EXPECT_EQ(Vantrel::Internal::TruncateToInt32(59.99), 59);
}

TEST_F(EventsTest, StoppedMeasurementReducesItsReadings) {
  FPS_MeasureTool tool;
  Frames(1);
  tool.StartMeasurement();  // the first reading at once, from the 1/60 s frame just run
  EXPECT_EQ(tool.CurrentMeasureCount(), 1);
  // A second of frames at each rate: the reading a second later is that rate.
  for (const int rate : {16, 32, 8, 128})
    for (int i = 0; i < rate; ++i) engine_->Step(1.0 / rate);
  // The four rates are powers of two, so 1 / rate is exact in binary: the steps add up to exactly
  // one second and 16 comes back as 16, whereas the 1/60 s frame reads 59.
  EXPECT_EQ(tool.Readings(), (std::vector<int>{59, 16, 32, 8, 128}));
  const auto f = tool.StopMeasurement();
  EXPECT_FALSE(tool.MeasurmentInProcess());
  EXPECT_EQ(tool.CurrentMeasureCount(), 0);
  // Sorted 8, 16, 32, 59, 128: the mean 243 / 5 truncated; the 1st and 5th percentiles between the
  // two lowest, at 1.04 and 1.2 of the way (8.32 and 9.6, truncated).
  EXPECT_EQ(f.average, 48);
  EXPECT_EQ(f.percentile1, 8);
  EXPECT_EQ(f.percentile5, 9);
  EXPECT_EQ(FPS_MeasureTool().StopMeasurement().average, 0) << "an empty measurement gives zeros";
}

// The configured level lets through messages of its priority and below.
TEST_F(EventsTest, LoggerFiltersByLevel) {
  auto* general = Vantrel::Settings::VantrelSettings::Instance()->GeneralSettings();
  struct Case {
    VantrelLogLevel configured, priority;
    bool written;
  };
  // Taken together the cases rank the levels Suppress, Debug, Verbose from low to high. A
  // configured Debug passes Suppress and Debug but stops Verbose.
  for (const Case& c : {Case{VantrelLogLevel::Debug, VantrelLogLevel::Verbose, false},
                        Case{VantrelLogLevel::Debug, VantrelLogLevel::Suppress, true},
                        Case{VantrelLogLevel::Debug, VantrelLogLevel::Debug, true},
                        Case{VantrelLogLevel::Suppress, VantrelLogLevel::Debug, false},
                        Case{VantrelLogLevel::Verbose, VantrelLogLevel::Verbose, true}}) {
    general->m_vantrelEventsLogLevel = c.configured;
    // Otherwise a "probe" written in an earlier case would answer for this one.
    logged_.clear();
    VantrelLogger::LogMessage("probe", c.priority, V_LogType::Message);
    EXPECT_EQ(Logged("probe"), c.written) << int(c.configured) << " " << int(c.priority);
  }
  for (auto level : {VantrelLogLevel::Debug, VantrelLogLevel::Verbose}) {
    general->m_vantrelEventsLogLevel = level;
    // The trace starts again for each level, so that the single line expected below is this
    // warning and nothing earlier.
    fs::remove(trace_file_);
    platform::Trace::Open(trace_file_);
    VantrelLogger::LogMessage("a warning", VantrelLogLevel::Debug, V_LogType::Warning);
    const auto lines = TraceLines("log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"], "warning");
    EXPECT_EQ(lines[0]["data"]["text"], "a warning");
  }
}

TEST_F(EventsTest, ActivePresetFallsBackToTheDefault) {
  auto* general = Vantrel::Settings::VantrelSettings::Instance()->GeneralSettings();
  general->m_activeGDPR_Preset = nullptr;
  ASSERT_TRUE(general->DefaultGDPR_Preset());
  EXPECT_EQ(general->ActiveGDPR_Preset(), general->DefaultGDPR_Preset());
  // The getter does more than return the default: it also stores it in the field that was null.
  EXPECT_EQ(general->m_activeGDPR_Preset, general->DefaultGDPR_Preset());
}

TEST_F(EventsTest, UnitIdsFollowTheRunningPlatform) {
  auto* m = Vantrel::Settings::VantrelSettings::Instance()->MediationSettings();
  m->m_interstitialAdUnitId_IOS = "ios-inter";
  m->m_interstitialAdUnitId_ANDROID = "android-inter";
  EXPECT_EQ(m->InterstitialAdUnitID(), "android-inter");
  Vantrel::Settings::VantrelMediationSettings::SetRunningOnIPhone(true);
  EXPECT_EQ(m->InterstitialAdUnitID(), "ios-inter");
  // The platform flag is static and would carry over into later tests.
  Vantrel::Settings::VantrelMediationSettings::SetRunningOnIPhone(false);
}

TEST_F(EventsTest, FailedAdLoadsRetryWithGrowingWaits) {
  auto* m = Vantrel::Settings::VantrelSettings::Instance()->MediationSettings();
  m->m_useInterstitialAd = true;
  m->m_interstitialAdUnitId_ANDROID = "inter-unit";
  // Set before the start, because the first load already happens while the launcher starts.
  Sdk().Configure({{"fail", {{"mediation.LoadInterstitial", "no fill"}}}});
  ASSERT_TRUE(RunStart(SpawnLauncher()));
  auto loads = [&] {
    const auto names = CallNames();
    return std::count(names.begin(), names.end(), "mediation.LoadInterstitial");
  };
  EXPECT_EQ(loads(), 1);
  // The first retry comes after 2 seconds and the second after another 4. The extra 0.1 lets the
  // retry run within the stretch being measured.
  engine_->RunFor(2.1);
  EXPECT_EQ(loads(), 2);
  engine_->RunFor(4.1);
  EXPECT_EQ(loads(), 3);
  EXPECT_TRUE(Logged("Interstitial failed to load with error code: -1", V_LogType::Error));
  // Doubling from 2 seconds would be far beyond 64 by the ninth step, so the wait stops growing at
  // 64 seconds.
  EXPECT_EQ(Vantrel::Internal::MediationInitializer::RetryDelayMs(9), 64000);
}

}  // namespace

namespace {
TEST_F(EventsTest, AFailingAnalyticsSdkNeverThrowsIntoTheGame) {
  StartSdk();
  // Made to fail after StartSdk, so the start-up goes through normally and just the level events
  // meet the error.
  Sdk().Configure({{"fail", {{"analytics.LogEvent", "sdk down"}}}});
  EXPECT_NO_THROW(VantrelIntegration::RaiseLevelStartEvent("1", false, "", ""));
  EXPECT_NO_THROW(VantrelIntegration::RaiseLevelFinishedEvent("1", LevelFinishedResult::win, "", "", ""));
  EXPECT_TRUE(Logged("sdk down", V_LogType::Error));
  // An event that failed to send is not put back in the queue.
  EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 0u);
  EXPECT_EQ(Vantrel::Internal::SavedData::ExternalData::StatsData().LevelCount(), 1) << "the level still counts";
}
}  // namespace
