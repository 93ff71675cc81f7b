/*
 * Sends each text to one shared spdlog logger, then to the innermost Capture on the calling
 * thread, with warnings and errors also going to the trace. The logger starts as stderr only; Init
 * replaces it with one that also writes a file, and Shutdown puts a fresh default back.
 */
#include "platform/core/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "platform/core/trace.h"

namespace platform {

namespace {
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
  try {
    // The final true empties the file left by an earlier run. The sink throws if it cannot open
    // the file, and logging then goes on with stderr alone.
    sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(folder + "/convoy.log", true));
  } catch (const spdlog::spdlog_ex& e) {
    err->log(spdlog::details::log_msg("convoy", spdlog::level::warn,
                                      std::string("cannot open ") + folder + "/convoy.log: " + e.what()));
  }
  auto l = std::make_shared<spdlog::logger>("convoy", sinks.begin(), sinks.end());
  l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
  l->flush_on(spdlog::level::warn);
  Logger() = l;
  // Must follow the swap above, as SetQuiet changes the sinks of whichever logger is current.
  SetQuiet(quiet);
}
void Shutdown() {
  if (Logger()) Logger()->flush();
  // Later log calls still work, and print at full detail since the new sink has no quiet level.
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
