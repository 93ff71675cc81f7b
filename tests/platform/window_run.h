// The built game in a real window under xvfb-run (Mesa's software GL), for tests that read back its
// screenshots and UI dumps.
#pragma once

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/core/math.h"

namespace window_test {

inline bool Near(const platform::Color& c, const platform::Color& want, float eps = 0.03f) {
  return std::abs(c.r - want.r) <= eps && std::abs(c.g - want.g) <= eps && std::abs(c.b - want.b) <= eps;
}

inline std::string Describe(const platform::Color& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Runs a shell command: its exit status (-1 if it did not exit) and what it printed.
inline std::pair<int, std::string> Shell(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {-1, "cannot run " + cmd};
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

inline bool HaveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// The command line that runs the built game in a window; `env` goes in front (VAR=value ...).
inline std::string WindowRun(const std::string& args, const std::string& env = "") {
  // In a sanitized build the GL driver and D-Bus leave allocations behind at exit that are not ours
  // (and the driver is unloaded by then, so they cannot be told apart); the headless runs keep the
  // leak check.
  return "ASAN_OPTIONS=detect_leaks=0 " + env + " xvfb-run -a -s '-screen 0 1280x1024x24' " +
         std::string(CONVOY_BINARY_DIR) + "/convoy " + args + " 2>&1";
}

}  // namespace window_test
