// The game in a real window (under Xvfb) closed by SIGTERM on the win screen: the run ends through
// the usual shutdown, as a window close does, and the won level is kept.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/prefs.h"
#include "platform/window_run.h"
#include "support/level_scripts.h"
#include "support/running_game.h"

namespace fs = std::filesystem;
using namespace testing_support::scripts;

namespace {

// An X server of the test's own, on a display number it picks itself (no race with other runs). The
// game is then the test's own child, so the signal reaches it and its exit status is its own, with no
// wrapper script's clean-up in between.
class DisplayServer {
 public:
  DisplayServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~DisplayServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(QuitWindow, SigtermOnTheWinScreenKeepsTheWin) {
  if (!window_test::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (see scripts/packages.txt)";
  const fs::path dir = fs::temp_directory_path() / ("convoy-quit-window-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path marker = dir / "on-the-win-screen.json", data = dir / "data";
  DisplayServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ::setenv("DISPLAY", server.Display().c_str(), 1);
  testing_support::RunningGame game(dir, "window",
                                    // A short wait: a game left behind by a failed test ends soon by itself.
                                    std::string(kStartLevel) + kWinAtOnce + "dump-ui " + marker.string() + "\nwait 60\n",
                                    // As in every window run: the GL driver's allocations left at exit are not ours.
                                    data, {}, {"env", "ASAN_OPTIONS=detect_leaks=0"}, true);
  ::unsetenv("DISPLAY");
  ASSERT_TRUE(game.WaitForFile(marker, 120)) << game.Stderr();
  game.Signal(SIGTERM);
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
