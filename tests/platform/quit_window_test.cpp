// The game in a real window (under xvfb-run) closed by SIGTERM on the win screen: the run ends through
// the usual shutdown, as a window close does, and the won level is kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/prefs.h"
#include "platform/window_run.h"
#include "support/level_scripts.h"
#include "support/running_game.h"

namespace fs = std::filesystem;
using namespace testing_support::scripts;

namespace {

// The game among the children of the display server's wrapper script.
pid_t GameUnder(pid_t wrapper) {
  std::ifstream in("/proc/" + std::to_string(wrapper) + "/task/" + std::to_string(wrapper) + "/children");
  for (long child; in >> child;) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec).filename() == "convoy") return child;
  }
  return -1;
}

TEST(QuitWindow, SigtermOnTheWinScreenKeepsTheWin) {
  if (!window_test::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (see scripts/packages.txt)";
  const fs::path dir = fs::temp_directory_path() / ("convoy-quit-window-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path marker = dir / "on-the-win-screen.json", data = dir / "data";
  testing_support::RunningGame game(dir, "window",
                                    // A short wait: a game left behind by a failed test ends soon by itself.
                                    std::string(kStartLevel) + kWinAtOnce + "dump-ui " + marker.string() + "\nwait 60\n",
                                    // As in every window run: the GL driver's allocations left at exit are not ours.
                                    data, {}, {"env", "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"},
                                    true);
  ASSERT_TRUE(game.WaitForFile(marker, 120)) << game.Stderr();
  const pid_t convoy = GameUnder(game.Pid());
  ASSERT_GT(convoy, 0);
  ::kill(convoy, SIGTERM);
  EXPECT_EQ(game.Wait(), 143) << game.Stderr();
  platform::PrefStore store;
  ASSERT_TRUE(store.Open((data / "prefs.sqlite").string()));
  EXPECT_EQ(store.GetInt("LevelNumber", 0), 1) << "the win and the next level are kept";
  std::ifstream log(data / "convoy.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("in a window"), std::string::npos);
  EXPECT_NE(text.str().find("on signal 15\n"), std::string::npos) << text.str();
  fs::remove_all(dir);
}

}  // namespace
