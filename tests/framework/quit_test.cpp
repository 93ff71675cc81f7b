// Closing the game by SIGTERM or SIGINT ends the run as a window close does: the built game is sent
// the signal on a screen and must leave the store holding what leaving that screen stores, end its log
// with a whole line and exit with 128 plus the signal's number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/prefs.h"
#include "support/built_game.h"
#include "support/level_scripts.h"
#include "support/stored_progress.h"
#include "support/running_game.h"

namespace fs = std::filesystem;
using platform::PrefStore;
using testing_support::RunningGame;
using namespace testing_support::scripts;

namespace {

using testing_support::Describe;
using testing_support::Progress;
using testing_support::ReadBytes;

Progress StoredProgress(const fs::path& data) {
  PrefStore store;
  EXPECT_TRUE(store.Open((data / "prefs.sqlite").string()));
  return store.Values();
}

const char* kPurchases = R"(click MainCanvas/UpgradePopup/Body/Upgrades/SoldierSquads
frames 1
click MainCanvas/UpgradePopup/Body/Upgrades/Energy
frames 1
click MainCanvas/UpgradePopup/Body/Shop/Soldiers/Content/Veteran
frames 1
)";
const char* kRetry = R"(click MainCanvas/LosePopup/Body/RetryButton
wait 2
quit
)";

struct Screen {
  const char* name;
  std::string reach;  // from a fresh data folder to the screen
  std::string leave;  // then on, up to where the progress the quit must store is stored
  int signal;
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

const Screen kScreens[] = {
    {"WinScreenSigterm", std::string(kStartLevel) + kWinAtOnce, kNextLevel, SIGTERM},
    {"WinScreenSigint", std::string(kStartLevel) + kWinAtOnce, kNextLevel, SIGINT},
    // Nobody defends the truck: the guards of the first point destroy it.
    {"LoseScreenSigterm", std::string(kStartLevel) + "wait 100\n", kRetry, SIGTERM},
    // What a level end stores after a lost level is what was bought before it.
    {"UpgradeScreenAfterPurchasesSigterm", std::string(kOpenUpgradesWithCoins) + kPurchases,
     std::string(kGo) + "wait 100\n" + kRetry, SIGTERM},
    {"UpgradeScreenAfterPurchasesSigint", std::string(kOpenUpgradesWithCoins) + kPurchases,
     std::string(kGo) + "wait 100\n" + kRetry, SIGINT},
    // During play nothing is stored: the progress is the last level end's, as after a crash.
    {"DuringPlaySigterm", kStartLevel, "quit\n", SIGTERM},
};

class QuitBySignal : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("convoy-quit-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_P(QuitBySignal, StoresWhatLeavingTheScreenStoresAndEndsTheLogWithAWholeLine) {
  const Screen& c = GetParam();
  // What a player who left the screen the usual way has stored.
  fs::create_directories(root_ / "left");
  const auto left = testing_support::RunBuiltGame(root_ / "left", "left", c.reach + c.leave, "--seed 11");
  ASSERT_EQ(left.status, 0) << left.err;
  const Progress expected = StoredProgress(root_ / "left" / "data");

  const fs::path data = root_ / "quit" / "data", marker = root_ / "on-the-screen.json";
  fs::create_directories(root_ / "quit");
  RunningGame game(root_ / "quit", "quit", c.reach + "dump-ui " + marker.string() + "\nwait 100000\n", data);
  ASSERT_TRUE(game.WaitForFile(marker)) << game.Stderr();
  const Progress onTheScreen = StoredProgress(data);
  game.Signal(c.signal);
  EXPECT_EQ(game.Wait(), 128 + c.signal) << "a normal exit after the usual shutdown\n" << game.Stderr();

  const Progress stored = StoredProgress(data);
  EXPECT_EQ(stored, expected) << "stored: " << Describe(stored) << "\nleaving stores: " << Describe(expected);
  if (std::string(c.name).rfind("DuringPlay", 0) != 0) {
    EXPECT_NE(stored, onTheScreen) << "the quit stored what the screen had not";
  }
  const std::string log = ReadBytes(data / "convoy.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  const size_t lastLine = log.rfind('\n', log.size() - 2);
  EXPECT_NE(log.find("Convoy stopping after ", lastLine), std::string::npos) << log.substr(lastLine);
  EXPECT_NE(log.find(" on signal " + std::to_string(c.signal), lastLine), std::string::npos) << log.substr(lastLine);
}

INSTANTIATE_TEST_SUITE_P(Screens, QuitBySignal, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
