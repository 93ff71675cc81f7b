// The run's trace: one JSON object a line,
// {"frame": N, "time": T, "kind": K, "name": NAME, "data": {...}}, for tests and people.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace platform {

class Trace {
 public:
  // Opens (truncates) the trace file; without it nothing is written.
  static bool Open(const std::string& path);
  static void Close();
  static bool Enabled();
  // Empty while every write, flush and the close went through; else what failed (a full disk),
  // after which nothing more is written. The run ends on it.
  static std::string Error();
  static void Write(const std::string& kind, const std::string& name, const nlohmann::json& data = nlohmann::json::object());
  static void Log(const std::string& level, const std::string& text);
};

}  // namespace platform
