#include "platform/core/trace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/world.h"

namespace platform {

namespace {
// Written under g_mutex, read without it by the quick checks: a failed write closes it from any thread.
std::atomic<std::FILE*> g_file{nullptr};
std::atomic<bool> g_failed{false};  // so the frame's check need not lock
std::string g_path, g_error;
std::mutex g_mutex;
thread_local bool g_in_log = false;

// Under g_mutex: keeps the first failure and stops writing.
void Failed(int error) {
  if (g_error.empty()) g_error = "cannot write the trace " + g_path + ": " + std::strerror(error);
  if (std::FILE* f = g_file.exchange(nullptr)) std::fclose(f);
  g_failed = true;
}
}  // namespace

bool Trace::Open(const std::string& path) {
  Close();
  std::lock_guard lock(g_mutex);
  g_path = path;
  g_error.clear();
  g_failed = false;
  g_file = std::fopen(path.c_str(), "w");
  return g_file != nullptr;
}

void Trace::Close() {
  std::lock_guard lock(g_mutex);
  std::FILE* f = g_file.exchange(nullptr);
  if (f && std::fclose(f) != 0) Failed(errno);
}

bool Trace::Enabled() { return g_file != nullptr; }

std::string Trace::Error() {
  if (!g_failed) return {};
  std::lock_guard lock(g_mutex);
  return g_error;
}

void Trace::Write(const std::string& kind, const std::string& name, const nlohmann::json& data) {
  if (!g_file) return;
  // Keys in the documented order: frame, time, kind, name, data.
  const World* w = World::CurrentOrNull();
  const auto frame = w ? const_cast<World*>(w)->time().frame_count : 0;
  const double time = w ? const_cast<World*>(w)->time().time : 0.0;
  const auto dump = [](const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  const std::string s = "{\"frame\": " + std::to_string(frame) + ", \"time\": " + dump(time) + ", \"kind\": " +
                        dump(kind) + ", \"name\": " + dump(name) + ", \"data\": " + dump(data) + "}\n";
  std::lock_guard lock(g_mutex);
  std::FILE* f = g_file;
  if (!f) return;
  if (std::fwrite(s.data(), 1, s.size(), f) != s.size() || std::fflush(f) != 0) Failed(errno);
}

void Trace::Log(const std::string& level, const std::string& text) {
  if (!g_file || g_in_log) return;
  g_in_log = true;
  Write("log", level, {{"text", text}});
  g_in_log = false;
}

}  // namespace platform
