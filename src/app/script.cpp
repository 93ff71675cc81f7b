/*
 * Turns a script's text into checked commands and plays them into the engine's scripted input, one
 * call per frame. Load reads the file and hands its text to Parse, which refuses a malformed line
 * before any command runs. BeforeFrame keeps its place in the command list between calls: it first
 * finishes a pending release, a drag or a wait, and only then issues commands until one needs a
 * later frame.
 */
#include "app/script.h"

#include "app/numbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/trace.h"
#include "platform/input/automation.h"
#include "platform/services/debug_console.h"

namespace app {

using platform::Vec2;

namespace {
struct Spec {
  const char* verb;
  int min_args, max_args;
  const char* usage;
};
// A verb added here also needs a branch in BeforeFrame; without one it parses and then does
// nothing.
constexpr Spec kSpecs[] = {
    {"wait", 1, 1, "wait SECONDS"},
    {"frames", 1, 1, "frames N"},
    {"click", 1, 1, "click OBJECT/PATH"},
    {"tap", 2, 2, "tap X Y"},
    {"drag", 5, 5, "drag X1 Y1 X2 Y2 SECONDS"},
    {"key", 1, 1, "key K"},
    {"dump-ui", 1, 1, "dump-ui FILE"},
    {"screenshot", 1, 1, "screenshot FILE"},
    {"console", 1, 1, "console NAME"},
    {"quit", 0, 0, "quit"},
};

// Counts lines as text goes by and refuses the first one longer than kMaxScriptLine.
class LineMeter {
 public:
  explicit LineMeter(const std::string& file) : file_(file) {}
  // Chunks may be cut anywhere: length_ survives between calls, so 10000 bytes ending one chunk
  // and 7000 starting the next count as one line of 17000 and are refused, while exactly 16384
  // passes.
  void Feed(const char* p, size_t n) {
    for (const char* end = p + n; p < end;) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const size_t run = static_cast<size_t>((nl ? nl : end) - p);
      length_ += run;
      if (length_ > kMaxScriptLine)
        throw ScriptError(file_ + ":" + std::to_string(line_) + ": the line is longer than " +
                          std::to_string(kMaxScriptLine) + " characters");
      if (!nl) break;
      ++line_;
      length_ = 0;
      p = nl + 1;
    }
  }

 private:
  const std::string& file_;
  long line_ = 1;
  size_t length_ = 0;
};

}  // namespace

Script Script::Parse(const std::string& text, const std::string& file) {
  LineMeter(file).Feed(text.data(), text.size());
  Script s;
  s.file = file;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    ScriptCommand c;
    c.line = line;
    // Blank and comment-only lines make no command but are counted, so messages keep the file's
    // line numbers.
    if (!(words >> c.verb)) continue;
    // Arguments split at white space with no quoting, so an object path with a space counts as two
    // and fails the check below.
    for (std::string w; words >> w;) c.args.push_back(w);
    const Spec* spec = nullptr;
    for (const auto& sp : kSpecs)
      if (c.verb == sp.verb) spec = &sp;
    auto fail = [&](const std::string& m) { throw ScriptError(file + ":" + std::to_string(line) + ": " + m); };
    if (!spec) fail("unknown command \"" + c.verb + "\"");
    if (static_cast<int>(c.args.size()) < spec->min_args || static_cast<int>(c.args.size()) > spec->max_args)
      fail(std::string("expected: ") + spec->usage);
    // Times are finite and at most kMaxSeconds, positions finite screen pixels, frames whole.
    auto real = [&](size_t i, double lo, double hi, const char* of) {
      if (!ReadReal(c.args[i], lo, hi))
        fail("\"" + c.args[i] + "\" is not " + RangeText(lo, hi, of) + " (expected: " + spec->usage + ")");
    };
    if (c.verb == "wait") real(0, 0, kMaxSeconds, "seconds");
    if (c.verb == "tap" || c.verb == "drag")
      for (size_t i = 0; i < (c.verb == "tap" ? 2u : 4u); ++i) real(i, -kMaxPixels, kMaxPixels, "pixels");
    if (c.verb == "drag") real(4, 0, kMaxSeconds, "seconds");
    if (c.verb == "frames" && !ReadWhole(c.args[0], kMaxFrames))
      fail("\"" + c.args[0] + "\" is not a whole number of frames from 0 to " + std::to_string(kMaxFrames));
    if (c.verb == "key" && platform::KeyFromName(c.args[0]) == platform::Key::None)
      fail("unknown key \"" + c.args[0] + "\"");
    s.commands.push_back(std::move(c));
  }
  return s;
}

Script Script::Load(const std::string& file) {
  const auto refuse = [&](const std::string& why) { throw ScriptError(file + ": " + why); };
  // Non-blocking, so that opening a FIFO returns at once and is refused below.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) refuse(std::string("cannot read the script: ") + std::strerror(errno));
  // Closes the descriptor on every way out, including the throws from refuse, Feed and Parse.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file tested is the one read.
  if (::fstat(fd, &st) != 0) refuse(std::string("cannot read the script: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) refuse("not a regular file: a script is read from a file");
  LineMeter meter(file);
  std::string text;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse(std::string("cannot read the script: ") + std::strerror(errno));
    if (n == 0) break;
    // Metered before it is stored, so an overlong line ends the read instead of filling memory.
    meter.Feed(buf, static_cast<size_t>(n));
    text.append(buf, static_cast<size_t>(n));
  }
  return Parse(text, file);
}

void ScriptRunner::Fail(const ScriptCommand& c, const std::string& msg) const {
  throw ScriptError(script_.file + ":" + std::to_string(c.line) + ": " + msg);
}

// The checks run in order: release, drag, wait, then new commands. Quick commands share a frame;
// wait, frames, tap, click and drag end the call once issued, except wait 0 and frames 0.
void ScriptRunner::BeforeFrame(platform::Engine& engine) {
  auto& in = engine.scripted();
  const double now = engine.world().time().unscaled_time;
  if (release_pending_) {
    in.PointerUp({rx_, ry_});
    release_pending_ = false;
    return;  // a click's release has its own frame
  }
  if (dragging_) {
    // A drag of no length counts as complete, which also avoids dividing by zero. For drag 0 0 100
    // 0 2, half a second in gives t = 0.25 and x = 25.
    const double t = drag_len_ > 0 ? std::min(1.0, (now - drag_start_) / drag_len_) : 1.0;
    const Vec2 p(d0x_ + (d1x_ - d0x_) * static_cast<float>(t), d0y_ + (d1y_ - d0y_) * static_cast<float>(t));
    if (t >= 1.0) {
      in.PointerUp(p);
      dragging_ = false;
      busy_ = false;
    } else {
      in.PointerMove(p);
    }
    return;
  }
  if (busy_) {
    // frames_left_ tells the two waits apart. With frames 3 issued before step k, the calls before
    // k+1 and k+2 return here and the one before k+3 goes on, so three steps pass.
    if (frames_left_ > 0) {
      if (--frames_left_ > 0) return;
    } else if (now < wait_until_ - 1e-9) {
      // The small tolerance keeps rounding in the clock from costing an extra frame.
      return;
    }
    busy_ = false;
  }
  while (next_ < script_.commands.size()) {
    // next_ moves on before the command runs, so after a return the next call starts with the
    // command that follows.
    const ScriptCommand& c = script_.commands[next_++];
    const auto num = [&](size_t i) { return std::stod(c.args[i]); };
    if (c.verb == "wait") {
      wait_until_ = now + num(0);
      frames_left_ = 0;
      busy_ = true;
      if (num(0) > 0) return;
      busy_ = false;
    } else if (c.verb == "frames") {
      frames_left_ = static_cast<long>(num(0));
      busy_ = frames_left_ > 0;
      if (busy_) return;
    } else if (c.verb == "key") {
      in.PressKey(platform::KeyFromName(c.args[0]));
      platform::Trace::Write("input", "key", {{"key", c.args[0]}});
    } else if (c.verb == "tap" || c.verb == "click") {
      Vec2 p;
      if (c.verb == "tap") {
        p = {static_cast<float>(num(0)), static_cast<float>(num(1))};
        platform::Trace::Write("input", "tap", {{"x", p.x}, {"y", p.y}});
      } else {
        auto& find = platform::Automation::Get().find_button;
        if (!find) Fail(c, "click needs the UI, which this build does not have");
        // The button is looked up now, with no retry, so a script must wait for it to be active
        // before the click.
        auto at = find(c.args[0]);
        if (!at) Fail(c, "no active, interactable button matches \"" + c.args[0] + "\"");
        p = *at;
        platform::Trace::Write("input", "click", {{"path", c.args[0]}, {"x", p.x}, {"y", p.y}});
      }
      in.PointerDown(p);
      rx_ = p.x;
      ry_ = p.y;
      release_pending_ = true;
      return;
    } else if (c.verb == "drag") {
      d0x_ = static_cast<float>(num(0));
      d0y_ = static_cast<float>(num(1));
      d1x_ = static_cast<float>(num(2));
      d1y_ = static_cast<float>(num(3));
      drag_len_ = num(4);
      drag_start_ = now;
      in.PointerDown({d0x_, d0y_});
      platform::Trace::Write("input", "drag", {{"from", {d0x_, d0y_}}, {"to", {d1x_, d1y_}}, {"seconds", drag_len_}});
      dragging_ = true;
      busy_ = true;
      return;
    } else if (c.verb == "dump-ui" || c.verb == "screenshot") {
      auto& hook = c.verb == "dump-ui" ? platform::Automation::Get().dump_ui : platform::Automation::Get().screenshot;
      if (!hook) Fail(c, c.verb + " is not available in this run" + (c.verb == "screenshot" ? " (window only)" : ""));
      std::string err;
      if (!hook(c.args[0], &err)) Fail(c, c.verb + " failed: " + err);
    } else if (c.verb == "console") {
      std::string err;
      if (!platform::sdk::RunConsoleCommand(c.args[0], &err)) Fail(c, err);
    } else if (c.verb == "quit") {
      // Only raises the flag; the caller must test QuitRequested(), as a further call would go on
      // with the commands after this one.
      quit_ = true;
      return;
    }
  }
}

}  // namespace app
