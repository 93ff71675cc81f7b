// The built game running in the background, as a player's copy would, so a test can act while it
// runs: start a second copy, wait for a file it writes, send it a signal. Quiet, on a script, headless
// unless a window is asked for; stderr goes to `<dir>/<name>.stderr`.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

class RunningGame {
 public:
  // `before` goes ahead of the game on the command line (a program that runs it as another user, or
  // under a display server).
  RunningGame(const std::filesystem::path& dir, const std::string& name, const std::string& script,
              const std::filesystem::path& dataDir, std::vector<std::string> args = {},
              std::vector<std::string> before = {}, bool window = false)
      : stderr_(dir / (name + ".stderr")) {
    const auto scriptFile = dir / (name + ".script");
    std::ofstream(scriptFile) << script;
    std::vector<std::string> argv = std::move(before);
    argv.push_back(CONVOY_BINARY_DIR "/convoy");
    if (!window) argv.push_back("--headless");
    for (const char* a : {"--quiet", "--seed", "11"}) argv.push_back(a);
    argv.push_back("--data-dir");
    argv.push_back(dataDir.string());
    argv.push_back("--script");
    argv.push_back(scriptFile.string());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::posix_spawnp(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningGame() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // A game that never started is no process: -1 would signal every process and wait on any child.
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // True once `file` exists; false when the game ended first or `seconds` passed.
  bool WaitForFile(const std::filesystem::path& file, double seconds = 60) {
    if (pid_ <= 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (std::filesystem::exists(file)) return true;
      if (!ended_ && ::waitpid(pid_, &raw_status_, WNOHANG) == pid_) ended_ = true;
      if (ended_) return std::filesystem::exists(file);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Waits for the end: the exit status, or minus the signal that ended it.
  int Wait() {
    if (pid_ <= 0) return -1000;
    if (!ended_) {
      ::waitpid(pid_, &raw_status_, 0);
      ended_ = true;
    }
    return WIFEXITED(raw_status_) ? WEXITSTATUS(raw_status_) : WIFSIGNALED(raw_status_) ? -WTERMSIG(raw_status_) : -1000;
  }

  std::string Stderr() const {
    std::ifstream in(stderr_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::filesystem::path stderr_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int raw_status_ = 0;
};

}  // namespace testing_support
