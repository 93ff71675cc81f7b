#include "platform/core/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/world.h"

namespace platform {

namespace {
std::FILE* g_file = nullptr;
std::string g_path, g_error;
std::mutex g_mutex;
thread_local bool g_in_log = false;

// Under g_mutex: keeps the first failure and stops writing.
void Failed(int error) {
  if (g_error.empty()) g_error = "cannot write the trace " + g_path + ": " + std::strerror(error);
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}
}  // namespace

bool Trace::Open(const std::string& path) {
  Close();
  std::lock_guard lock(g_mutex);
  g_path = path;
  g_error.clear();
  g_file = std::fopen(path.c_str(), "w");
  return g_file != nullptr;
}

void Trace::Close() {
  std::lock_guard lock(g_mutex);
  if (!g_file) return;
  const int rc = std::fclose(g_file);
  g_file = nullptr;
  if (rc != 0) Failed(errno);
}

bool Trace::Enabled() { return g_file != nullptr; }

std::string Trace::Error() {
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
  if (!g_file) return;
  if (std::fwrite(s.data(), 1, s.size(), g_file) != s.size() || std::fflush(g_file) != 0) Failed(errno);
}

void Trace::Log(const std::string& level, const std::string& text) {
  if (!g_file || g_in_log) return;
  g_in_log = true;
  Write("log", level, {{"text", text}});
  g_in_log = false;
}

}  // namespace platform
