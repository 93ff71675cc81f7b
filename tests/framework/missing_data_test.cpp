// A game that lacks one of its settings assets or templates stops at start-up, naming the file.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/game_test_support.h"

namespace fs = std::filesystem;

namespace {

// Starts the built game as a separate process on a copy of its data with one JSON file removed,
// then checks the exit code and the captured error output.
TEST(MissingData, StartUpStopsWithTheMissingFileNamed) {
  for (const std::string missing : {"Settings/GameSettings", "UI/Popups/WinPopup", "UI/MainCanvas"}) {
    SCOPED_TRACE(missing);
    // A new copy for each round keeps the file removed earlier from causing the next failure.
    testing_support::DataCopy data("missing");
    fs::remove(fs::path(data.Root()) / (missing + ".json"));
    const fs::path out = fs::path(data.Root()) / "stderr.txt";
    const std::string cmd = std::string(CONVOY_BINARY_DIR "/convoy") + " --headless --frames 5 --resources " + data.Root() +
                            " --data-dir " + data.Root() + "/run 2>" + out.string();
    // This is a wait status, so the exit code has to be taken out with the macros.
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) != 0);
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    // A non-zero exit could have another cause. The file name ties it to the removed asset.
    EXPECT_NE(ss.str().find(missing + ".json"), std::string::npos) << ss.str();
  }
}

}  // namespace
