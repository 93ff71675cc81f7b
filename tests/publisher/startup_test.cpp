// The SDK's start-up as the stand-ins see it: the order of the calls, a failing step ending the chain,
// missing settings, the manual start, a second launcher, the console, and secrets kept out of sight.
#include "platform/services/other_sdks.h"
#include "publisher/custom_console_commands.h"
#include "publisher/publisher_test_support.h"
#include "publisher/saved_data_codec.h"
#include "publisher/vantrel_settings.h"

using namespace publisher_test;
using Vantrel::Internal::VantrelLauncher;
using Vantrel::Internal::SavedData::DecodeRecord;
using Vantrel::Settings::VantrelSettings;

namespace {

class StartupTest : public SdkTest {
 protected:
  // Calls rendered for comparison: property and event calls carry their first argument.
  std::vector<std::string> Rendered() {
    // Several steps share the names SetUserProperty and LogEvent, so the first argument tells them
    // apart: a LogEvent call for "Init" becomes "analytics.LogEvent Init". Other calls keep the
    // bare name, since their first argument may be missing or not a string, as with the 0.0 passed
    // to FetchAsync.
    std::vector<std::string> out;
    for (const auto& c : Sdk().Calls()) {
      std::string s = c.name;
      if (c.name == "analytics.SetUserProperty" || c.name == "analytics.LogEvent")
        s += " " + c.args[0].get<std::string>();
      out.push_back(s);
    }
    return out;
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& name) {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }
};

TEST_F(StartupTest, FirstLaunchRunsTheWholeSequenceInOrder) {
  // Raised before a launcher exists, so the event has to wait in the queue. It shows up in the
  // expected list as level_start, after Init, which proves that the queue is released once the
  // chain has got that far.
  VantrelIntegration::RaiseLevelStartEvent("0", false, "", "");
  auto* launcher = SpawnLauncher();
  ASSERT_TRUE(RunStart(launcher));
  Frames(2);
  EXPECT_TRUE(launcher->InitSequenceComplete());
  EXPECT_FALSE(launcher->StartTask().Failed());

  // Compared as a whole, so an added, missing or moved call fails the test. The positions also
  // serve as the indexes used on the recorded calls further down; changing this list means
  // changing those too.
  const std::vector<std::string> expected = {
      "mediation.SetSdkKey",
      "mediation.SetUserId",
      "mediation.InitializeSdk",
      "analytics.CheckAndFixDependenciesAsync",
      "analytics.SetUserId",
      "crash.SetUserId",
      "analytics.SetAnalyticsCollectionEnabled",
      "analytics.SetLogLevel",
      "analytics.SetUserProperty idfv",
      "remoteconfig.SetDefaultsAsync",
      "remoteconfig.FetchAsync",
      "remoteconfig.ActivateAsync",
      "remoteconfig.GetString",
      "remoteconfig.GetLong",
      "analytics.SetUserProperty ab_group",
      "analytics.SetUserProperty ab_test",
      "attribution.AddSessionCallbackParameter",
      "attribution.Start",
      "social.IsInitialized",
      "social.Init",
      "adnetwork.Initialize",
      "analytics.LogEvent Init",
      "analytics.SetUserProperty custom_first_open_time",
      "analytics.SetUserProperty screen",
      "analytics.SetUserProperty level_id",
      "analytics.LogEvent level_start",
      "analytics.SetUserProperty screen",
      "social.ActivateApp",
  };
  EXPECT_EQ(Rendered(), expected);

  // The trace holds the same calls, in the same order, as "sdk" lines with their arguments.
  std::vector<std::string> traced;
  // Trace lines carry the bare call name, so they are compared with CallNames() and not with
  // Rendered(), whose property and event entries have an argument appended.
  for (const auto& l : TraceLines("sdk")) traced.push_back(l["name"]);
  EXPECT_EQ(traced, CallNames());
  // Indexes count from 0 in the expected list: 1 is mediation.SetUserId, 4 is analytics.SetUserId,
  // 10 is remoteconfig.FetchAsync and 16 is attribution.AddSessionCallbackParameter. The same id
  // has to reach mediation, analytics and attribution.
  const auto calls = Sdk().Calls();
  const std::string uuid = launcher->UUID();
  EXPECT_EQ(calls[1].args, json::array({uuid}));
  EXPECT_EQ(calls[4].args, json::array({uuid}));
  EXPECT_EQ(calls[10].args, json::array({0.0}));
  EXPECT_EQ(calls[16].args, json::array({"user_id", uuid}));

  // "Init": the device facts, the SDK's version, the attribution environment and the user id.
  json init;
  // If no Init event was recorded, init stays a null JSON value; looping over it yields nothing,
  // so the name and type comparisons below fail instead of crashing.
  for (const auto& c : calls)
    if (c.name == "analytics.LogEvent" && c.args[0] == "Init") init = c.args[1];
  std::vector<std::string> init_names, init_types;
  for (const auto& p : init) {
    init_names.push_back(p["name"]);
    init_types.push_back(p["type"]);
  }
  // Names and types are collected in the order sent and match by position: entry 2 is RAM with
  // type long, entry 5 is vantrel_sdk_ver with type string. The value checks that follow use the
  // same positions.
  EXPECT_EQ(init_names, (std::vector<std::string>{"GPU", "CPU", "RAM", "screen_res_x", "screen_res_y", "vantrel_sdk_ver",
                                                  "attribution_environment", "user_id"}));
  EXPECT_EQ(init_types,
            (std::vector<std::string>{"string", "string", "long", "long", "long", "string", "string", "string"}));
  EXPECT_EQ(init[5]["value"], "1.1.2f1");
  EXPECT_EQ(init[6]["value"], "production");
  EXPECT_EQ(init[7]["value"], uuid);

  // The user record was saved at the end, and nothing was asked about consent (it does not apply).
  EXPECT_TRUE(fs::exists(UserFile()));
  // The decoded record is compared character for character, so key order and spelling,
  // m_consentSatus included, are fixed by this check.
  EXPECT_EQ(DecodeRecord(ReadFile(UserFile())), "{\"m_uuid\":\"" + uuid + "\",\"m_consentSatus\":0}");
  EXPECT_TRUE(Logged("=========[INIT_SEQUENCE_FULLY_COMPLETE]========="));
  EXPECT_TRUE(Logged("==========[Vantrel_sdk_ver: 1.1.2f1]=========="));
  EXPECT_EQ(platform::PrefStore::Main().GetInt("InitSended"), 1);
}

TEST_F(StartupTest, LaterLaunchSendsNoInitAndKeepsTheId) {
  auto* launcher = SpawnLauncher();
  ASSERT_TRUE(RunStart(launcher));
  // Copied out as a string before Relaunch, so the comparison does not depend on the earlier
  // launcher still existing.
  const std::string first_id = launcher->UUID();

  // Relaunch has to keep the saved files but start a fresh call record: the id must survive, while
  // the Init event of the first start must no longer be found.
  Relaunch();
  launcher = SpawnLauncher();
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_FALSE(launcher->IsFirstLaunch());
  EXPECT_EQ(launcher->UUID(), first_id);
  EXPECT_FALSE(Has(Rendered(), "analytics.LogEvent Init"));
  EXPECT_EQ(Sdk().Calls()[1].args, json::array({first_id}));
}

TEST_F(StartupTest, RemoteConfigurationReachesTheSettingsAndUserProperties) {
  Sdk().Configure({{"remoteConfig", {{"ab_group", "B"}, {"ab_test", 2}}}});
  std::pair<std::string, int> heard;
  // Subscribed before the start, because the notice is raised while the chain runs; a later
  // subscriber would leave heard at its initial empty string and 0.
  VantrelLauncher::m_OnRemoteConfigRecived.Subscribe([&](const std::string& g, int t) { heard = {g, t}; });
  ASSERT_TRUE(RunStart(SpawnLauncher()));
  EXPECT_EQ(heard, (std::pair<std::string, int>{"B", 2}));
  EXPECT_EQ(VantrelSettings::Instance()->GeneralSettings()->AB_Group(), "B");
  EXPECT_EQ(VantrelSettings::Instance()->GeneralSettings()->AB_Test(), 2);
  for (const auto& c : Sdk().Calls()) {
    if (c.name == "analytics.SetUserProperty" && c.args[0] == "ab_test") {
      // The setting holds the number 2, but the user property is sent as text, hence "2".
      EXPECT_EQ(c.args[1], "2");
    }
  }
}

// Each injected failure ends the chain where it happens: later steps, the started event and the save
// do not happen, the error is in the log once, and level events stay queued.
TEST_F(StartupTest, AFailingStepEndsTheChain) {
  struct Case {
    const char* call;
    const char* last_before;
  };
  for (const Case& c : {Case{"analytics.CheckAndFixDependenciesAsync", "analytics.CheckAndFixDependenciesAsync"},
                        Case{"analytics.SetUserId", "analytics.SetUserId"},
                        Case{"remoteconfig.FetchAsync", "remoteconfig.FetchAsync"},
                        Case{"attribution.Start", "attribution.Start"}}) {
    SCOPED_TRACE(c.call);
    Relaunch();
    // The injected text is the same in each case, so a trace still holding the previous case would
    // give two error lines in the second round instead of one.
    fs::remove(trace_file_);
    platform::Trace::Open(trace_file_);
    Sdk().Configure({{"fail", {{c.call, "injected for the test"}}}});
    VantrelIntegration::RaiseLevelStartEvent("0", false, "", "");
    auto* launcher = SpawnLauncher();
    // RunStart returns true here although the chain failed, so it tells that the start ran to its
    // end, not that it succeeded. Success is read from InitSequenceComplete.
    ASSERT_TRUE(RunStart(launcher));
    Frames(3);
    EXPECT_FALSE(launcher->InitSequenceComplete());
    EXPECT_TRUE(Logged(std::string(c.call) + " failed: injected for the test", V_LogType::Error));
    int error_lines = 0;
    for (const auto& l : TraceLines("log"))
      if (l["data"]["text"].get<std::string>().find("injected for the test") != std::string::npos) ++error_lines;
    EXPECT_EQ(error_lines, 1);
    const auto calls = CallNames();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.last_before);
    EXPECT_FALSE(Has(calls, "adnetwork.Initialize"));
    EXPECT_FALSE(VantrelIntegration::SdkInitializedFinished());
    // One event is raised per round, so a count of 1 also shows that Relaunch dropped the event
    // left queued by the round before.
    EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 1u);
    EXPECT_FALSE(fs::exists(UserFile()));
  }
}

TEST_F(StartupTest, AnEmptyMediationKeyStopsBeforeAnythingStarts) {
  VantrelSettings::Instance()->MediationSettings()->m_mediationSdkKey = "";
  auto* launcher = SpawnLauncher();
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_TRUE(Logged("Mediation SDK key is not set", V_LogType::Error));
  // The key is checked ahead of mediation.SetSdkKey, the first call of a normal start, so the
  // record stays empty.
  EXPECT_TRUE(CallNames().empty());
  EXPECT_FALSE(fs::exists(UserFile())) << "the next launch is again a first launch";
}

TEST_F(StartupTest, FailedDependencyCheckOnlySkipsTheIds) {
  // Unlike an injected failure, the check itself completes here and merely reports a bad status.
  // The chain therefore goes on to adnetwork.Initialize and completes, leaving out the analytics
  // steps checked below.
  Sdk().Configure({{"analytics", {{"dependencyStatus", "unavailable_missing"}}}});
  auto* launcher = SpawnLauncher();
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_TRUE(launcher->InitSequenceComplete());
  EXPECT_TRUE(Logged("Could not resolve all analytics dependencies: unavailable_missing", V_LogType::Error));
  const auto calls = Rendered();
  EXPECT_FALSE(Has(calls, "analytics.SetUserId"));
  EXPECT_FALSE(Has(calls, "analytics.SetAnalyticsCollectionEnabled"));
  EXPECT_TRUE(Has(calls, "adnetwork.Initialize"));
}

TEST_F(StartupTest, WithoutSettingsTheSdkStaysOffAndTheGamePlays) {
  platform::Resources::SetRoot(std::string(CONVOY_TEST_DATA_DIR) + "/Resources");
  VantrelIntegration::RaiseLevelStartEvent("0", false, "", "");
  auto* launcher = SpawnLauncher();
  Frames(30);
  // No start task exists without settings, so this test steps frames itself instead of calling
  // RunStart.
  EXPECT_FALSE(launcher->StartTask().State());
  int errors = 0;
  for (const auto& l : logged_) errors += l.type == V_LogType::Error;
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(Logged("\"VantrelSettings\"", V_LogType::Error));
  EXPECT_TRUE(CallNames().empty());
  EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 1u);
  EXPECT_EQ(VantrelLogger::ConfiguredLevel(), VantrelLogLevel::Debug);
}

TEST_F(StartupTest, ManualStartWaitsForTheHost) {
  VantrelSettings::Instance()->GeneralSettings()->m_startSdkManually = true;
  VantrelIntegration::RaiseLevelStartEvent("0", false, "", "");
  auto* launcher = SpawnLauncher();
  Frames(30);
  EXPECT_TRUE(CallNames().empty());
  EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 1u);

  Vantrel::Internal::VantrelManualStart::StartSDK("host-given-id");
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 0u);
  EXPECT_EQ(launcher->UUID(), "host-given-id");
  EXPECT_TRUE(launcher->IsFirstLaunch());
  // The level event was queued long before the host's start, yet Init has to be logged ahead of
  // it.
  EXPECT_EQ(LoggedEvents().front()[0], "Init");
  EXPECT_EQ(Sdk().Calls()[1].args, json::array({"host-given-id"}));
  EXPECT_TRUE(fs::exists(UserFile()));
}

TEST_F(StartupTest, CallbacksForwardTheSdksOwnEvents) {
  std::vector<std::string> heard;
  VantrelCallbacks::OnVantrelInitialized().Subscribe([&] { heard.push_back("initialized"); });
  VantrelCallbacks::OnMediationInitialized().Subscribe(
      [&](const platform::sdk::SdkConfiguration&) { heard.push_back("mediation"); });
  VantrelCallbacks::OnRemoteConfigRecived().Subscribe([&](const std::string&, int) { heard.push_back("remote"); });
  ASSERT_TRUE(RunStart(SpawnLauncher()));
  EXPECT_EQ(heard, (std::vector<std::string>{"mediation", "remote", "initialized"}));
  auto* callbacks = VantrelCallbacks::Instance();
  ASSERT_TRUE(callbacks);
  EXPECT_EQ(callbacks->gameObject()->name(), "VantrelCallbacks");
  // The reference is taken before the destruction because it turns false once the object is gone,
  // which a raw pointer could not show.
  platform::Ref<platform::GameObject> object(callbacks->gameObject());
  platform::Destroy(callbacks);
  Frames(2);
  EXPECT_FALSE(object) << "the component takes its object with it";
}

TEST_F(StartupTest, ASecondLauncherStartsNothing) {
  auto* first = SpawnLauncher();
  // Held through a Ref since this launcher is expected to be destroyed, after which a raw pointer
  // would dangle.
  platform::Ref<VantrelLauncher> second(SpawnLauncher());
  ASSERT_TRUE(RunStart(first));
  Frames(2);
  EXPECT_FALSE(second);
  EXPECT_EQ(VantrelLauncher::Instance(), first);
  const auto calls = CallNames();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "mediation.InitializeSdk"), 1);
}

TEST_F(StartupTest, TheLauncherAndItsObjectsSurviveSceneLoads) {
  auto* launcher = SpawnLauncher();
  platform::Ref<VantrelLauncher> ref(launcher);
  ASSERT_TRUE(RunStart(launcher));
  engine_->world().scenes().LoadSceneAsync("Start");
  Frames(5);
  EXPECT_TRUE(ref);
  EXPECT_TRUE(VantrelIntegration::Instance());
  EXPECT_TRUE(VantrelCallbacks::Instance());
  EXPECT_EQ(VantrelIntegration::Instance()->gameObject()->name(), "VantrelMethods");
}

TEST_F(StartupTest, KeysAndTokensNeverReachTheLogOrTheTrace) {
  const std::string key = VantrelSettings::Instance()->MediationSettings()->MediationSdkKey();
  const std::string token = VantrelSettings::Instance()->AttributionSettings()->m_attributionAppToken;
  // An empty search string is found at position 0 of any text, so the searches below would mean
  // nothing without a real key and token.
  ASSERT_FALSE(key.empty());
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(RunStart(SpawnLauncher()));
  const std::string trace = ReadFile(trace_file_);
  EXPECT_EQ(trace.find(key), std::string::npos);
  EXPECT_EQ(trace.find(token), std::string::npos);
  for (const auto& l : logged_) {
    EXPECT_EQ(l.text.find(key), std::string::npos) << l.text;
    EXPECT_EQ(l.text.find(token), std::string::npos) << l.text;
  }
  EXPECT_EQ(Sdk().Calls()[0].args, json::array({"***"}));
}

TEST_F(StartupTest, ConsoleCommandsPrintTheRecords) {
  VantrelSettings::Instance()->GeneralSettings()->m_enableIngameConsole = true;
  // Built from the real template rather than by SpawnLauncher, as the test looks for the
  // DebugConsole child under its root. The console flag must be set first, because the console is
  // expected open right after this line, with no frame stepped.
  auto* root = platform::Instantiate(*platform::Resources::RequireTemplate("Vantrel/VantrelLauncher"));
  auto* launcher = root->GetComponent<VantrelLauncher>();
  auto& console = Sdk().Console();
  EXPECT_TRUE(console.IsOpen());
  EXPECT_TRUE(root->transform()->Find("DebugConsole"));
  for (const char* name : {"Debug.Mediation", "Debug.UserInfo", "Debug.UserInfoFile", "Debug.Stats", "Debug.StatsFile"})
    EXPECT_TRUE(console.HasCommand(name)) << name;
  EXPECT_EQ(console.Description("Debug.StatsFile"), "Log stats from file");

  // Both file commands must run before the start and before Debug.Stats: the start saves the user
  // record and Debug.Stats creates the statistics file, after which neither "not found" error
  // would appear.
  console.Execute("Debug.UserInfoFile");
  EXPECT_TRUE(Logged("File with UserId not found!", V_LogType::Error));
  console.Execute("Debug.StatsFile");
  EXPECT_TRUE(Logged("File with stats not found!", V_LogType::Error));

  ASSERT_TRUE(RunStart(launcher));
  const std::string id = launcher->UUID();
  console.Execute("Debug.UserInfoFile");
  EXPECT_TRUE(Logged("==================\n User_id is saveFile: " + id + "\n\nUser consent in file: none \n=================="));
  console.Execute("Debug.Stats");  // loads the statistics, which creates their file
  EXPECT_TRUE(Logged("==================\nLevel count: 0 \nInter count: 0 \nReward count: 0\n=================="));
  console.Execute("Debug.StatsFile");
  EXPECT_TRUE(Logged("Level count in file: 0 \n\nInter count in file: 0"));
  console.Execute("Debug.Mediation");
  EXPECT_EQ(CallNames().back(), "mediation.ShowMediationDebugger");
}

}  // namespace
