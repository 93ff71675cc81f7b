// The SDK stand-ins: every call traced in order with its arguments, behaviour from the local settings
// file, injected failures, and calls from a worker reaching the trace on the main thread.
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/services/ad_mediation.h"
#include "platform/services/app_analytics.h"
#include "platform/services/debug_console.h"
#include "platform/services/other_sdks.h"
#include "platform/services/sdk_services.h"
#include "platform/test_support.h"
#include "platform/ui/console_overlay.h"

using namespace platform;
using namespace platform::sdk;
namespace fs = std::filesystem;

namespace {

// Gives each test a data directory and trace file of its own, so settings and trace lines from one
// test don't reach the next. The process id in the path keeps test processes running side by side
// apart. Tests in one process share the path, which is why it is emptied before use as well as
// after.
class SdkStandInsTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("convoy_services_" + std::to_string(::getpid()))).string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The data directory and the trace are in place before the engine's own SetUp, so anything
    // that setup reads or traces already uses them.
    SetDataDir(dir_);
    trace_ = dir_ + "/trace.jsonl";
    Trace::Open(trace_);
    EngineTest::SetUp();
  }
  void TearDown() override {
    // The reverse of SetUp: the engine goes down while the trace is still open, and the trace is
    // closed before its directory is deleted.
    EngineTest::TearDown();
    Trace::Close();
    fs::remove_all(dir_);
  }
  SdkServices& Sdk() { return SdkServices::Get(); }
  // Reads the file afresh on each call and keeps the order in which lines were written. A line
  // that is not valid JSON throws and fails the test; one without a kind compares unequal and is
  // skipped.
  std::vector<json> Traced(const std::string& kind) {
    std::vector<json> out;
    std::ifstream in(trace_);
    for (std::string line; std::getline(in, line);)
      if (auto j = json::parse(line); j["kind"] == kind) out.push_back(j);
    return out;
  }
  template <class T>
  T Await(Task<T> t) {
    // Tasks finish only as the engine is stepped, so waiting means running it, up to the limit.
    // Result() throws if the task failed.
    engine().RunUntil([&] { return t.Done(); }, 1.0);
    return t.Result();
  }
  std::string dir_, trace_;
};

TEST_F(SdkStandInsTest, EveryCallIsTracedInOrderWithItsArguments) {
  Sdk().Mediation().SetUserId("u-1");
  // The C++ type of each value picks its type tag in the trace, hence the explicit std::string and
  // int64_t: "3" stays a string while 12 becomes a long.
  Sdk().Analytics().LogEvent("level_start", {{"level_id", std::string("3")}, {"time", int64_t{12}}, {"fps", 59.5}});
  Sdk().Analytics().SetUserProperty("ab_group", std::nullopt);
  Sdk().ProductAnalytics().AddProgressionEvent(ProgressionStatus::Fail, "Level3", 42);
  Sdk().Attribution().Start({"secret-token", 1, false, 3, false, false, true});

  const auto lines = Traced("sdk");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]["name"], "mediation.SetUserId");
  EXPECT_EQ(lines[0]["data"]["args"], json::array({"u-1"}));
  EXPECT_EQ(lines[1]["data"]["args"][0], "level_start");
  EXPECT_EQ(lines[1]["data"]["args"][1],
            json::parse(R"([{"name":"level_id","type":"string","value":"3"},
                            {"name":"time","type":"long","value":12},
                            {"name":"fps","type":"double","value":59.5}])"));
  EXPECT_EQ(lines[2]["data"]["args"], json::parse(R"(["ab_group", null])"));
  EXPECT_EQ(lines[3]["data"]["args"], json::parse(R"(["Fail", "Level3", 42])"));
  // Tokens are shown as set, never as they are.
  EXPECT_EQ(lines[4]["data"]["args"][0]["appToken"], "***");
  // Searches the raw file, not just the parsed argument, so the token would be found in a line of
  // any kind.
  std::ifstream in(trace_);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.find("secret-token"), std::string::npos);
  EXPECT_EQ(Sdk().CallNames().size(), 5u);
}

TEST_F(SdkStandInsTest, MediationReportsItsConfigurationAFrameLater) {
  Sdk().Configure({{"mediation", {{"consentDialogState", 1}, {"initFrames", 3}}}});
  std::optional<SdkConfiguration> got;
  // Subscribed before InitializeSdk, so the report can't be missed. With initFrames at 3, two
  // frames bring nothing and the third delivers it.
  Sdk().Mediation().sdkInitialized.Subscribe([&](const SdkConfiguration& c) { got = c; });
  Sdk().Mediation().InitializeSdk();
  engine().StepFrames(2);
  EXPECT_FALSE(got);
  engine().StepFrames(1);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->consentDialogState, ConsentDialogState::Applies);
  EXPECT_TRUE(Sdk().Mediation().IsInitialized());
}

TEST_F(SdkStandInsTest, RemoteValuesAndFailuresComeFromTheSettingsFile) {
  std::ofstream(dir_ + "/" + SdkServices::kConfigFile)
      << R"({"remoteConfig": {"ab_group": "B", "ab_test": 7}, "fail": {"remoteconfig.ActivateAsync": "offline"}})";
  Sdk().LoadConfig();
  auto& rc = Sdk().RemoteConfig();
  Task<void> defaults = rc.SetDefaultsAsync({{"ab_test", int64_t{0}}, {"ab_group", std::string()}});
  engine().RunUntil([&] { return defaults.Done(); }, 1.0);
  EXPECT_EQ(rc.GetString("ab_group"), "");
  Task<void> fetch = rc.FetchAsync(0);
  engine().RunUntil([&] { return fetch.Done(); }, 1.0);
  // Only ActivateAsync is listed under "fail", so the fetch before it still succeeds.
  EXPECT_FALSE(fetch.Failed());
  EXPECT_EQ(rc.GetLong("ab_test"), 0) << "fetched values count only once activated";
  Task<bool> activate = rc.ActivateAsync();
  engine().RunUntil([&] { return activate.Done(); }, 1.0);
  // An injected failure doesn't throw from the call itself: the task completes as failed, and the
  // error comes out of Result().
  ASSERT_TRUE(activate.Failed());
  EXPECT_THROW(activate.Result(), SdkError);
}

TEST_F(SdkStandInsTest, ActivatedValuesReplaceTheDefaults) {
  Sdk().Configure({{"remoteConfig", {{"ab_group", "B"}, {"ab_test", 7}}}});
  auto& rc = Sdk().RemoteConfig();
  Task<void> d = rc.SetDefaultsAsync({{"ab_test", int64_t{0}}, {"ab_group", std::string("A")}});
  Task<void> f = rc.FetchAsync(0);
  engine().RunUntil([&] { return d.Done() && f.Done(); }, 1.0);
  // The fetch has finished by now, yet the default "A" still shows; only the activation below
  // switches to "B" and 7.
  EXPECT_EQ(rc.GetString("ab_group"), "A");
  EXPECT_TRUE(Await(rc.ActivateAsync()));
  EXPECT_EQ(rc.GetString("ab_group"), "B");
  EXPECT_EQ(rc.GetLong("ab_test"), 7);
}

TEST_F(SdkStandInsTest, ABadSettingsFileIsReportedAndTheDefaultsHold) {
  const int deep = 300000;  // copied settings this deep overflowed the stack
  const std::string pipe = "(a pipe: read, it would wait for a writer for good)";
  const std::string file = dir_ + "/" + SdkServices::kConfigFile;
  // The last entry is a marker, not file content: it makes the loop create a named pipe, on which
  // a plain blocking read would hang the test.
  for (const std::string& text : {std::string("{ not json"), "{\"mediation\": " + std::string(deep, '[') + std::string(deep, ']') + "}", pipe}) {
    // Cut short because the nested text is over 600,000 characters long.
    SCOPED_TRACE(text.substr(0, 20));
    // The previous round's file has to go first, since mkfifo fails on a path that exists.
    std::filesystem::remove(file);
    if (text == pipe)
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else
      std::ofstream(file) << text;
    Sdk().LoadConfig();
    const auto logs = Traced("log");
    ASSERT_FALSE(logs.empty());
    // The trace grows over the rounds, so the newest log line is the one checked.
    EXPECT_NE(logs.back()["data"]["text"].get<std::string>().find(SdkServices::kConfigFile), std::string::npos);
    Task<DependencyStatus> check = Sdk().Analytics().CheckAndFixDependenciesAsync();
    engine().RunUntil([&] { return check.Done(); }, 1.0);
    EXPECT_EQ(check.Result(), DependencyStatus::Available);
  }
}

TEST_F(SdkStandInsTest, CallsFromAWorkerReachTheTraceOnTheMainThread) {
  std::thread worker([this] { Sdk().Crash().SetUserId("from-worker"); });
  // Once joined, the worker has surely made its call, so the empty list below means the call is
  // waiting, not that it is yet to happen.
  worker.join();
  EXPECT_TRUE(Sdk().CallNames().empty()) << "not before the main thread has its next frame";
  engine().StepFrames(1);
  ASSERT_EQ(Sdk().CallNames(), std::vector<std::string>{"crash.SetUserId"});
  const auto lines = Traced("sdk");
  ASSERT_EQ(lines.size(), 1u);
  // The line carries the frame in which the main thread took the call over.
  EXPECT_EQ(lines[0]["frame"], 1);
}

TEST_F(SdkStandInsTest, ConsoleRunsRegisteredCommands) {
  int runs = 0;
  auto& console = Sdk().Console();
  console.RegisterCommand("Debug.Test", "a test command", [&] { ++runs; });
  EXPECT_TRUE(console.Execute("Debug.Test"));
  EXPECT_FALSE(console.Execute("Debug.Missing"));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(console.Description("Debug.Test"), "a test command");
}

TEST_F(SdkStandInsTest, BackquoteShowsTheConsoleThatListsAndRunsTheCommandsIntoTheLogAndTrace) {
  auto& console = Sdk().Console();
  console.RegisterCommand("Debug.Test", "a test command", [] { LogInfo("test output"); });
  ConsoleOverlay* overlay = ConsoleOverlay::Get();
  ASSERT_TRUE(overlay);
  std::string error;
  // The command is already registered here, but until Open() it can be neither run nor listed.
  EXPECT_FALSE(RunConsoleCommand("Debug.Test", &error)) << "not before the console is started";
  EXPECT_NE(error.find("not started"), std::string::npos) << error;
  EXPECT_TRUE(ListConsoleCommands().empty());
  console.Open();

  engine().scripted().PressKey(Key::BackQuote);
  // A scripted key press takes effect when the next frame is stepped.
  engine().StepFrames(1);
  EXPECT_TRUE(overlay->Visible());
  ASSERT_EQ(ListConsoleCommands().size(), 1u);
  EXPECT_EQ(ListConsoleCommands()[0].description, "a test command");
  overlay->Run("Debug.Test");
  EXPECT_EQ(overlay->Output(), std::vector<std::string>{"test output"});
  overlay->Run("Debug.Missing");
  // Each run replaces the output of the one before, so only the error is left.
  ASSERT_EQ(overlay->Output().size(), 1u);
  EXPECT_NE(overlay->Output()[0].find("no command \"Debug.Missing\" (it has: Debug.Test)"), std::string::npos)
      << overlay->Output()[0];
  const auto runs = Traced("console");
  // Neither the refused run before Open() nor the unknown command leaves a console line.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["name"], "Debug.Test");
  EXPECT_EQ(runs[0]["data"]["output"], json::array({"test output"}));

  engine().scripted().PressKey(Key::BackQuote);
  engine().StepFrames(1);
  EXPECT_FALSE(overlay->Visible());
}

}  // namespace

// A long session keeps the latest calls and collected events, not every one: memory stays flat while
// the trace still gets every call.
TEST_F(SdkStandInsTest, ALongSessionKeepsOnlyTheLatestCalls) {
  Sdk().Analytics().SetAnalyticsCollectionEnabled(true);
  // Three times the limit and 7 more, so old entries are dropped many times over. With a limit of
  // 100, 307 calls would be made and 207 to 306 kept.
  const size_t made = SdkServices::kKeptCalls * 3 + 7;
  for (size_t i = 0; i < made; ++i) Sdk().Analytics().LogEvent("level_" + std::to_string(i));
  const auto calls = Sdk().Calls();
  ASSERT_EQ(calls.size(), SdkServices::kKeptCalls);
  EXPECT_EQ(calls.front().args[0], "level_" + std::to_string(made - SdkServices::kKeptCalls));
  EXPECT_EQ(calls.back().args[0], "level_" + std::to_string(made - 1));
  const auto events = Sdk().Analytics().Collected();
  ASSERT_EQ(events.size(), SdkServices::kKeptCalls);
  EXPECT_EQ(events.back().name, "level_" + std::to_string(made - 1));
  size_t traced = 0;
  // Counted by name, so that other SDK calls, such as the one enabling collection, don't add to
  // the total.
  for (const auto& line : Traced("sdk")) traced += line["name"] == "analytics.LogEvent";
  EXPECT_EQ(traced, made);
}
