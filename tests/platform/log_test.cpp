// convoy.log: every line is in the file as soon as it is logged, and the file is never written
// through a symbolic link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/log.h"
#include "support/running_game.h"
#include "support/stored_progress.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file) { return testing_support::ReadBytes(file); }

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory;
    // the removal below clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("convoy-log-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Also runs after tests that have already shut the log down or never opened it in this
    // process, so Shutdown has to accept both.
    platform::log::Shutdown();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(LogFileTest, EachLineIsInTheFileAsSoonAsItIsLogged) {
  platform::log::Init(dir_.string(), true);
  for (int i = 0; i < 3; ++i) {
    platform::LogInfo("line " + std::to_string(i));
    // Read while the log is still open: a line held back in a buffer until Shutdown would be
    // missing here.
    const std::string text = Read(dir_ / "convoy.log");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "whole lines only";
    EXPECT_NE(text.find("[info] line " + std::to_string(i) + "\n"), std::string::npos) << text;
  }
  platform::LogWarning("a warning");
  EXPECT_NE(Read(dir_ / "convoy.log").find("[warning] a warning\n"), std::string::npos);
}

TEST_F(LogFileTest, ALinkInThePlaceOfTheLogIsReplacedAndWhatItPointsToIsLeftAlone) {
  const fs::path target = dir_ / "precious.txt";
  std::ofstream(target) << "not the game's";
  struct Case {
    const char* what;
    fs::path to;
  };
  for (const Case& c : {Case{"a link to a file", target}, Case{"a dangling link", dir_ / "nowhere" / "file"}}) {
    SCOPED_TRACE(c.what);
    // The first round leaves a regular file under this name, and create_symlink throws if the name
    // is taken.
    fs::remove(dir_ / "convoy.log");
    fs::create_symlink(c.to, dir_ / "convoy.log");
    platform::log::Init(dir_.string(), true);
    platform::LogInfo("started");
    platform::log::Shutdown();
    EXPECT_EQ(Read(target), "not the game's");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    // symlink_status looks at the entry itself; a plain is_regular_file(path) would follow a
    // surviving link to precious.txt and pass.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "convoy.log")));
    EXPECT_NE(Read(dir_ / "convoy.log").find("started\n"), std::string::npos);
  }
}

// The built game, waiting on its start screen, has every line it logged in the file; a kill then
// loses none of them.
TEST_F(LogFileTest, ARunningGamesLogHoldsEveryLineSoFar) {
  const fs::path marker = dir_ / "started.json", data = dir_ / "data";
  // The marker appears once the first wait is over; the long second wait keeps the game running
  // while its log is read.
  testing_support::RunningGame game(dir_, "idle", "wait 3\ndump-ui " + marker.string() + "\nwait 100000\n", data);
  ASSERT_TRUE(game.WaitForFile(marker)) << game.Stderr();
  const std::string text = Read(data / "convoy.log");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  for (const char* line : {"Convoy starting headless", "Scene loaded: MainScene", "INIT_SEQUENCE_FULLY_COMPLETE"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // SIGKILL cannot be caught, so no exit handler gets to flush anything: the final comparison
  // holds only if the file was already complete.
  game.Signal(SIGKILL);
  game.Wait();
  EXPECT_EQ(Read(data / "convoy.log"), text);
}

}  // namespace
