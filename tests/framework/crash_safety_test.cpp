// A level end survives the process dying at any of its writes. The built game plays a level as a
// player would and is ended (without unwinding, as a kill would) right after its k-th write — each
// store commit, and each SDK file written but not yet in place or just put in place — for every k in
// turn. Each time the store opens holding exactly the progress an uninterrupted run saves before that
// level end or after it, the SDK files decode with the user id kept, and the next launch plays on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>

#include "platform/core/prefs.h"
#include "platform/core/safe_files.h"
#include "publisher/external_data.h"
#include "publisher/saved_data_codec.h"
#include "support/built_game.h"
#include "support/level_scripts.h"
#include "support/stored_progress.h"

namespace fs = std::filesystem;
using platform::PrefStore;
using namespace Vantrel::Internal::SavedData;

namespace {

using testing_support::Describe;
using testing_support::Progress;
using testing_support::ReadBytes;

// What a data folder holds, read from outside the game.
struct Stored {
  bool storeOpened = false;
  Progress progress;
  std::optional<std::string> userId;   // the user file decodes to this id
  std::optional<int32_t> levelCount;   // the statistics file decodes to this count
  bool userFile = false, statsFile = false;
  std::vector<std::string> movedAside;  // anything kept aside as damaged

  static Stored Read(const fs::path& data) {
    Stored s;
    for (const auto& e : fs::directory_iterator(data)) {
      const std::string name = e.path().filename().string();
      if (name.find(".damaged-") != std::string::npos || name.find(".corrupt-") != std::string::npos)
        s.movedAside.push_back(name);
    }
    if (fs::exists(data / "identifier.uid")) {
      s.userFile = true;
      if (auto json = DecodeRecord(ReadBytes(data / "identifier.uid")))
        if (auto u = AnonymusUserData::FromJson(*json)) s.userId = u->UUID();
    }
    if (fs::exists(data / "statsInfo.uid")) {
      s.statsFile = true;
      if (auto json = DecodeRecord(ReadBytes(data / "statsInfo.uid")))
        if (auto st = AnonStatisticsData::FromJson(*json)) s.levelCount = st->LevelCount();
    }
    // Opened last: opening may tidy the store's journal.
    PrefStore store;
    s.storeOpened = store.Open((data / "prefs.sqlite").string()) && store.MovedAside().empty();
    s.progress = store.Values();
    return s;
  }
};

struct LevelEnd {
  const char* name;
  bool firstLaunch;      // from an empty data folder, else from one where level 1 was won
  std::string prefix;    // play up to the moment before the level end
  std::string levelEnd;  // the click that ends the level, and on
};

using namespace testing_support::scripts;

const LevelEnd kLevelEnds[] = {
    {"FirstWinOfANewPlayer", true, std::string(kStartLevel) + kWinAtOnce, kNextLevel},
    {"WinWithPurchases", false,
     std::string(kOpenUpgradesWithCoins) + R"(click MainCanvas/UpgradePopup/Body/Upgrades/SoldierSquads
frames 1
click MainCanvas/UpgradePopup/Body/Upgrades/Income
frames 1
click MainCanvas/UpgradePopup/Body/Upgrades/Energy
frames 1
click MainCanvas/UpgradePopup/Body/Shop/Soldiers/Content/Veteran
frames 1
)" + kGo + kWinAtOnce,
     kNextLevel},
    // Nobody defends the truck: the guards of the first point destroy it.
    {"LossAfterAPurchase", false,
     std::string(kOpenUpgradesWithCoins) + "click MainCanvas/UpgradePopup/Body/Upgrades/SupportSquads\nframes 1\n" +
         kGo + "wait 100\n",
     R"(click MainCanvas/LosePopup/Body/RetryButton
wait 2
quit
)"},
};

void PrintTo(const LevelEnd& c, std::ostream* os) { *os << c.name; }

class CrashSafety : public ::testing::TestWithParam<LevelEnd> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("convoy-crash-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "base" / "data");
    if (!GetParam().firstLaunch) {
      auto won = Run(root_ / "base", "level1", std::string(kStartLevel) + kWinAtOnce + kNextLevel);
      ASSERT_EQ(won.status, 0) << won.log;
    }
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root_, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }

  static testing_support::BuiltGameRun Run(const fs::path& dir, const std::string& name, const std::string& script,
                                           int endAfterWrite = 0) {
    const std::string env = endAfterWrite ? "CONVOY_END_AFTER_WRITE=" + std::to_string(endAfterWrite) : "";
    return testing_support::RunBuiltGame(dir, name, script, "--seed 11", env);
  }
  // A fresh copy of the starting data folder.
  fs::path Copy(const std::string& name) {
    const fs::path dir = root_ / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(root_ / "base" / "data", dir / "data", fs::copy_options::recursive);
    return dir;
  }

  fs::path root_;
};

TEST_P(CrashSafety, EveryWriteOfALevelEndLeavesTheProgressFromBeforeItOrFromAfterIt) {
  const LevelEnd& c = GetParam();
  const std::string full = c.prefix + c.levelEnd;
  const Stored start = Stored::Read(root_ / "base" / "data");

  // What uninterrupted runs save: up to the moment before the level end, and through it.
  const fs::path beforeDir = Copy("before");
  ASSERT_EQ(Run(beforeDir, "before", c.prefix + "quit\n").status, 0);
  const Stored before = Stored::Read(beforeDir / "data");
  const fs::path afterDir = Copy("after");
  auto uninterrupted = Run(afterDir, "after", full);
  ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.log;
  const Stored after = Stored::Read(afterDir / "data");
  ASSERT_TRUE(before.storeOpened && after.storeOpened);
  ASSERT_NE(before.progress, after.progress) << "the level end must change the progress";
  ASSERT_TRUE(after.userId);

  // Per write: 'b' the progress from before the level end, 'a' from after it, 's' a first launch's
  // start-up, 'x' anything else.
  std::string seen;
  std::vector<std::string> points;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("ended at write " + std::to_string(k));
    ASSERT_LT(k, 100) << "the run never finished";
    const fs::path dir = Copy("k" + std::to_string(k));
    auto run = Run(dir, "play", full, k);
    if (run.status == 0) break;  // fewer writes than k: the run went through
    ASSERT_EQ(run.status, platform::kEndedAtCrashPoint) << run.err << run.log;
    std::smatch what;
    ASSERT_TRUE(std::regex_search(run.err, what, std::regex("ended at write " + std::to_string(k) + " \\((.*)\\)")))
        << run.err;
    points.push_back(what[1].str());
    SCOPED_TRACE(points.back());

    const Stored s = Stored::Read(dir / "data");
    EXPECT_TRUE(s.storeOpened) << "the store must open as the game's own";
    EXPECT_TRUE(s.movedAside.empty()) << s.movedAside.front();
    if (s.userFile) {
      ASSERT_TRUE(s.userId) << "the user file must decode";
      if (start.userId) {
        EXPECT_EQ(*s.userId, *start.userId);
      }
    }
    if (s.statsFile) {
      EXPECT_TRUE(s.levelCount) << "the statistics file must decode";
    }
    const char label = s.progress == before.progress ? 'b'
                       : s.progress == after.progress ? 'a'
                       : c.firstLaunch && seen.find('b') == std::string::npos ? 's'
                                                                               : 'x';
    EXPECT_NE(label, 'x') << "a mixed state: " << Describe(s.progress) << "\nbefore: " << Describe(before.progress)
                          << "\nafter: " << Describe(after.progress);
    seen += label;

    // The next launch starts on what was left, keeps the user id and moves nothing aside.
    auto next = Run(dir, "next", "wait 1\nquit\n");
    EXPECT_EQ(next.status, 0) << next.log;
    const Stored relaunched = Stored::Read(dir / "data");
    EXPECT_TRUE(relaunched.movedAside.empty());
    ASSERT_TRUE(relaunched.userId);
    if (s.userId) {
      EXPECT_EQ(*relaunched.userId, *s.userId);
    }
  }
  // Start-up, then the progress from before, then in one step the progress from after.
  EXPECT_TRUE(std::regex_match(seen, std::regex("s*b+a+"))) << seen;
  const size_t firstAfter = seen.find('a');
  ASSERT_NE(firstAfter, std::string::npos);
  EXPECT_NE(points[firstAfter].find("prefs.sqlite committed"), std::string::npos)
      << "one store commit carries the whole level end, not " << points[firstAfter];
  EXPECT_GE(seen.size() - seen.find('b'), 3u) << "the level end's writes were not reached: " << seen;
}

INSTANTIATE_TEST_SUITE_P(LevelEnds, CrashSafety, ::testing::ValuesIn(kLevelEnds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
