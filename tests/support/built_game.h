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
  std::string err;  // what it wrote to stderr
};

// `args` are further options of the game, `env` (NAME=value ...) its environment.
inline BuiltGameRun RunBuiltGame(const std::filesystem::path& dir, const std::string& name, const std::string& script,
                                 const std::string& args = "", const std::string& env = "") {
  const auto scriptFile = dir / (name + ".script");
  const auto traceFile = dir / (name + ".trace.jsonl");
  std::ofstream(scriptFile) << script;
  const std::string cmd = env + " " + CONVOY_BINARY_DIR "/convoy " + args + " --headless --quiet --data-dir " +
                          (dir / "data").string() + " --script " + scriptFile.string() + " --trace " +
                          traceFile.string() + " 2>" + (dir / (name + ".stderr")).string();
  BuiltGameRun r;
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream in(traceFile);
  // A run that was ended at once may leave its last line unfinished.
  for (std::string l; std::getline(in, l);)
    if (auto j = nlohmann::json::parse(l, nullptr, false); !j.is_discarded()) r.trace.push_back(std::move(j));
  std::ifstream log(dir / "data" / "convoy.log");
  std::stringstream ss;
  ss << log.rdbuf();
  r.log = ss.str();
  std::ifstream err(dir / (name + ".stderr"));
  std::stringstream es;
  es << err.rdbuf();
  r.err = es.str();
  return r;
}

}  // namespace testing_support
