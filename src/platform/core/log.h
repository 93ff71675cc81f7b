// The log: stderr and "convoy.log" in the data folder, through spdlog. Each line reaches the file as it
// is logged; the file is made afresh each run and never written through a symbolic link. Warnings and errors also go to
// the run's trace. Game code logs short English texts.
#pragma once

#include <spdlog/spdlog.h>

#include <string>
#include <vector>

namespace platform {

namespace log {
// Collects the texts logged on this thread while it lives (the innermost of nested captures), so a
// caller can show or record what a piece of code logged. The lines still go to the log as usual.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const std::vector<std::string>& Lines() const { return lines_; }
  void Add(const std::string& text) { lines_.push_back(text); }

 private:
  std::vector<std::string> lines_;
  Capture* outer_;
};

// Opens "convoy.log" in `folder` beside stderr; until then only stderr is used.
void Init(const std::string& folder, bool quiet = false);
void Shutdown();
void SetQuiet(bool quiet);
}  // namespace log

void LogInfo(const std::string& text);
void LogWarning(const std::string& text);
void LogError(const std::string& text);

}  // namespace platform
