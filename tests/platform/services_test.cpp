// The haptics, device information and link stand-ins.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/test_support.h"

using namespace platform;

namespace {

// Checks services that leave a record instead of acting on a real device: haptic pulses go to the
// trace and to counters, opened links go to a list, and the device identifier is kept in a file.
// The fixture starts the engine and points the data folder at a temporary one. Counters, opened
// links and the reachability override are reached through static calls, so the tests reset them
// around their use.
class ServicesTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("convoy_services_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Remembered before the switch so that TearDown can put the earlier folder back for tests that
    // follow in the same process.
    previous_dir_ = DataDir();
    SetDataDir(dir_.string());
  }
  void TearDown() override {
    // Also covers a test that stopped at a failed assertion with its trace still open. The file
    // must be closed before the folder goes.
    Trace::Close();
    SetDataDir(previous_dir_);
    std::filesystem::remove_all(dir_);
    EngineTest::TearDown();
  }
  std::filesystem::path dir_;
  std::string previous_dir_;
};

}  // namespace

TEST_F(ServicesTest, HapticPulsesGoToTheTraceAndAreCounted) {
  const std::string trace = (dir_ / "trace.jsonl").string();
  ASSERT_TRUE(Trace::Open(trace));
  Haptics::ResetCounts();
  Frames(2);
  Haptics::Medium();
  Haptics::Play(HapticType::Heavy);
  Haptics::Success();
  Haptics::Heavy();
  // Closing first makes sure that the lines are in the file before it is read below.
  Trace::Close();
  // Play(HapticType::Heavy) and Heavy() feed the same counter, which makes two.
  EXPECT_EQ(Haptics::Count(HapticType::Heavy), 2);
  EXPECT_EQ(Haptics::Count(HapticType::Medium), 1);
  EXPECT_EQ(Haptics::Count(HapticType::Success), 1);
  std::ifstream in(trace);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    const json j = json::parse(line);
    EXPECT_EQ(j["kind"], "haptic");
    EXPECT_EQ(j["frame"], 2);
    names.push_back(j["name"]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"medium", "heavy", "success", "heavy"}));
}

TEST_F(ServicesTest, DeviceIdentifierIsMadeOnceAndKeptInTheDataFolder) {
  const std::string id = DeviceInfo::DeviceUniqueIdentifier();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(DeviceInfo::DeviceUniqueIdentifier(), id);
  std::ifstream in(dir_ / "device_id");
  std::string stored;
  std::getline(in, stored);
  EXPECT_EQ(stored, id);
  // Another install (another data folder) gets its own; a damaged file is replaced.
  const auto other = dir_ / "other";
  std::filesystem::create_directories(other);
  // The temporary stream closes at once, so the damaged text is on disk before the identifier is
  // asked for.
  std::ofstream(other / "device_id") << "not an id\n";
  SetDataDir(other.string());
  // An identifier remembered from the first folder must not survive the change of folder.
  const std::string second = DeviceInfo::DeviceUniqueIdentifier();
  EXPECT_NE(second, id);
  EXPECT_EQ(second.size(), 32u);
}

TEST_F(ServicesTest, DeviceFactsAreFilledIn) {
  EXPECT_EQ(DeviceInfo::GraphicsDeviceName(), "Headless");
  EXPECT_FALSE(DeviceInfo::ProcessorType().empty());
  EXPECT_GE(DeviceInfo::ProcessorCount(), 1);
  EXPECT_GT(DeviceInfo::SystemMemorySize(), 0);
  EXPECT_EQ(DeviceInfo::ScreenWidth(), 540);
  EXPECT_EQ(DeviceInfo::ScreenHeight(), 960);
  EXPECT_NE(DeviceInfo::OperatingSystem().find("Linux"), std::string::npos);
  // The override decides the answer until nullopt lifts it, so the outcome here does not depend on
  // the machine's network.
  DeviceInfo::SetReachabilityOverride(NetworkReachability::NotReachable);
  EXPECT_EQ(DeviceInfo::InternetReachability(), NetworkReachability::NotReachable);
  DeviceInfo::SetReachabilityOverride(std::nullopt);
  // The real check looks only at the local interfaces; whatever it finds, it answers at once.
  (void)DeviceInfo::InternetReachability();
}

TEST_F(ServicesTest, LinksAreCheckedAndOnlyRecordedHeadless) {
  Links::ClearOpened();
  struct Case {
    const char* url;
    bool allowed;
  };
  // The scheme is compared without regard to case, so "HTTP" passes. Other schemes, a missing
  // host, spaces and line breaks are refused.
  const Case cases[] = {
      {"https://example.com/privacy", true},
      {"HTTP://example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.com/a b", false},
      {"https://example.com/$(reboot)`", true},  // harmless: no shell ever sees it
      {"https://", false},
      {"--help", false},
      {"https://example.com/\nsecond", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Links::IsAllowed(c.url), c.allowed) << c.url;
  EXPECT_TRUE(Links::Open("https://example.com/privacy"));
  EXPECT_FALSE(Links::Open("file:///etc/passwd"));
  // The refused address is absent: Open records a link after it has passed the check.
  EXPECT_EQ(Links::Opened(), (std::vector<std::string>{"https://example.com/privacy"}));
}
