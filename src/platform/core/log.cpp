#include "platform/core/log.h"

#include <fcntl.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/core/data_dir.h"
#include "platform/core/trace.h"

namespace platform {

namespace {
// convoy.log, a line at a time: each line reaches the file with one write as it is logged, so a
// crash or a kill loses no line already logged and cuts none in half.
class LineFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit LineFileSink(int fd) : fd_(fd) {}
  ~LineFileSink() override { ::close(fd_); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void flush_() override {}

 private:
  int fd_;
};

// Opens the log afresh, never through a symbolic link: a link in its place is removed (what it points
// to is left alone) and a file of its own made, as the SDK's files are. -1 with the reason otherwise.
int OpenLogFile(const std::string& file, std::string* why) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Not blocking: a pipe in its place must not stall the start.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ELOOP && ::unlink(file.c_str()) == 0) continue;
    if (fd < 0) {
      *why = std::strerror(errno);
      return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      *why = "it is not a file";
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  *why = "a link keeps coming back in its place";
  return -1;
}

std::shared_ptr<spdlog::logger> MakeDefault() {
  auto l = std::make_shared<spdlog::logger>("convoy", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
  l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
  return l;
}
std::shared_ptr<spdlog::logger>& Logger() {
  // Built on first call, so logging works before Init.
  static std::shared_ptr<spdlog::logger> l = MakeDefault();
  return l;
}
bool g_quiet = false;
thread_local log::Capture* g_capture = nullptr;

void Captured(const std::string& text) {
  if (g_capture) g_capture->Add(text);
}
}  // namespace

namespace log {
// Captures form a stack through outer_, so they must be destroyed on their own thread in reverse
// order of creation.
Capture::Capture() : outer_(g_capture) { g_capture = this; }
Capture::~Capture() { g_capture = outer_; }

void Init(const std::string& folder, bool quiet) {
  std::vector<spdlog::sink_ptr> sinks;
  auto err = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  sinks.push_back(err);
  std::string why;
  const std::string file = folder + "/" + kLogFileName;
  if (const int fd = OpenLogFile(file, &why); fd >= 0)
    sinks.push_back(std::make_shared<LineFileSink>(fd));
  else
    err->log(spdlog::details::log_msg("convoy", spdlog::level::warn, "cannot open " + file + ": " + why));
  auto l = std::make_shared<spdlog::logger>("convoy", sinks.begin(), sinks.end());
  l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
  l->flush_on(spdlog::level::warn);
  Logger() = l;
  SetQuiet(quiet);
}
void Shutdown() {
  if (Logger()) Logger()->flush();
  Logger() = MakeDefault();
}
void SetQuiet(bool quiet) {
  g_quiet = quiet;
  // Quiet keeps warnings and errors on stderr; the file still gets everything.
  for (auto& s : Logger()->sinks())
    if (dynamic_cast<spdlog::sinks::stderr_color_sink_mt*>(s.get()))
      s->set_level(quiet ? spdlog::level::warn : spdlog::level::trace);
}
}  // namespace log

void LogInfo(const std::string& text) {
  Logger()->info(text);
  Captured(text);
}
void LogWarning(const std::string& text) {
  Logger()->warn(text);
  Trace::Log("warning", text);
  Captured(text);
}
void LogError(const std::string& text) {
  Logger()->error(text);
  Trace::Log("error", text);
  Captured(text);
}

}  // namespace platform
