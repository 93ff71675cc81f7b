// Runs the game: sets up the data folder, log, preference store and trace, builds the engine, loads
// the start scene and steps frames until a bound, the script's end or quit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The headless frame time may be chosen within these bounds.
inline constexpr double kMinFrameTime = 1e-4;
inline constexpr double kMaxFrameTime = 1.0;

struct Options {
  bool headless = false;
  std::optional<long> frames;
  std::optional<double> seconds;  // game time
  double dt = 1.0 / 60.0;
  uint64_t seed = 12345;
  std::string data_dir;
  std::string script;
  std::string trace;
  std::string resources;  // resource root (default: the bundled data)
  std::string scene = "Start";
  bool quiet = false;
};

// Parses the command line; returns the exit code to use at once (0 for --help) or nullopt to run.
std::optional<int> ParseOptions(int argc, char** argv, Options& out);

// False, with a message on stderr, when the trace would overwrite a file the game keeps in
// `data_dir` (the store and its journals, the log, the SDK's files), however the path names it.
bool TraceSparesTheDataFiles(const std::string& trace, const std::string& data_dir);

// Runs the game; returns the process exit status.
int Run(const Options& options);

}  // namespace app
