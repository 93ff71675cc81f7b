// Headless scripts: timed input, one command a line, '#' starts a comment.
//   wait S | frames N | click PATH | tap X Y | drag X1 Y1 X2 Y2 S | key K | dump-ui FILE |
//   screenshot FILE | console NAME | quit
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
class Engine;
}

namespace app {

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> args;
};

// Longest script line, in bytes: a file with no line end (a device, a binary) is refused at its
// first line instead of being read whole.
inline constexpr size_t kMaxScriptLine = 16384;

struct Script {
  std::string file;
  std::vector<ScriptCommand> commands;
  // Throws ScriptError "FILE:LINE: message" for an unknown command, bad arguments or a line longer
  // than kMaxScriptLine.
  static Script Parse(const std::string& text, const std::string& file);
  // Reads a regular file only: a FIFO would wait for a writer, and a device might never end.
  static Script Load(const std::string& file);
};

// Runs a script against an engine, a frame at a time: call BeforeFrame() before each engine step.
class ScriptRunner {
 public:
  explicit ScriptRunner(Script s) : script_(std::move(s)) {}
  // Issues the commands due this frame; throws ScriptError when one cannot be carried out.
  void BeforeFrame(platform::Engine& engine);
  bool Finished() const { return next_ >= script_.commands.size() && !busy_; }
  bool QuitRequested() const { return quit_; }

 private:
  [[noreturn]] void Fail(const ScriptCommand& c, const std::string& msg) const;
  Script script_;
  size_t next_ = 0;
  bool busy_ = false;    // a timed command is running
  double wait_until_ = 0;
  long frames_left_ = 0;
  bool quit_ = false;
  // A press waiting for its release, and a drag in progress.
  bool release_pending_ = false;
  float rx_ = 0, ry_ = 0;
  bool dragging_ = false;
  float d0x_ = 0, d0y_ = 0, d1x_ = 0, d1y_ = 0;
  double drag_start_ = 0, drag_len_ = 0;
};

}  // namespace app
