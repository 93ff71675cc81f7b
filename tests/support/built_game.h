// Runs the built game headless on a script, as a player would, and reads back what it left: the exit
// status, the trace lines and the log. Its data folder is `<dir>/data`.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct BuiltGameRun {
  int status = -1;
  std::vector<nlohmann::json> trace;
  std::string log;
};

inline BuiltGameRun RunBuiltGame(const std::filesystem::path& dir, const std::string& name, const std::string& script) {
  const auto scriptFile = dir / (name + ".script");
  const auto traceFile = dir / (name + ".trace.jsonl");
  std::ofstream(scriptFile) << script;
  const std::string cmd = std::string(CONVOY_BINARY_DIR "/convoy") + " --headless --quiet --data-dir " +
                          (dir / "data").string() + " --script " + scriptFile.string() + " --trace " +
                          traceFile.string() + " 2>" + (dir / (name + ".stderr")).string();
  BuiltGameRun r;
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream in(traceFile);
  for (std::string l; std::getline(in, l);) r.trace.push_back(nlohmann::json::parse(l));
  std::ifstream log(dir / "data" / "convoy.log");
  std::stringstream ss;
  ss << log.rdbuf();
  r.log = ss.str();
  return r;
}

}  // namespace testing_support
