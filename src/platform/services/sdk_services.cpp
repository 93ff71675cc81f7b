#include "platform/services/sdk_services.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/core/data_dir.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/trace.h"
#include "platform/services/ad_mediation.h"
#include "platform/services/app_analytics.h"
#include "platform/services/other_sdks.h"
#include "platform/services/stand_ins.h"

namespace platform::sdk {

namespace {
// Until the first SdkServices is made this holds the default id, which matches no running thread,
// so OnMainThread is false everywhere.
std::thread::id g_main_thread;
std::mutex g_main_thread_mutex;

// A static object, because Section returns a reference that must outlive the call.
const json& EmptyObject() {
  static const json e = json::object();
  return e;
}
}  // namespace

bool OnMainThread() {
  std::lock_guard lock(g_main_thread_mutex);
  return std::this_thread::get_id() == g_main_thread;
}

void RunOnMainThread(std::function<void()> fn) {
  // Without a world there is no frame to post to, so fn runs at once on the calling thread, even
  // if that is a worker.
  if (OnMainThread() || !World::CurrentOrNull()) {
    fn();
    return;
  }
  PostToMainThread(std::move(fn));
}

SdkServices::SdkServices() {
  {
    std::lock_guard lock(g_main_thread_mutex);
    g_main_thread = std::this_thread::get_id();
  }
  LoadConfig();
}

// Defined here because destroying the unique_ptr members needs the complete interface types, which
// the header only declares.
SdkServices::~SdkServices() = default;

SdkServices* SdkServices::GetOrNull() {
  Engine* e = Engine::CurrentOrNull();
  return e ? e->Module<SdkServices>() : nullptr;
}

SdkServices& SdkServices::Get() {
  if (SdkServices* s = GetOrNull()) return *s;
  throw SdkError("the SDK stand-ins are not running (no engine)");
}

void SdkServices::LoadConfig() {
  const std::string file = DataFile(kConfigFile);
  json config = json::object();
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link goes on to the read instead of
  // passing for a missing file.
  if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    try {
      // Read as data files are: never a pipe, and under their depth limit (a value nested past it
      // would overflow the stack when the settings are copied).
      config = Resources::ReadJsonFile(file);
      if (!config.is_object()) throw std::runtime_error(file + ": expected a JSON object");
    } catch (const std::exception& e) {
      LogError(std::string("SDK stand-in settings are not valid, using the defaults: ") + e.what());
      config = json::object();
    }
  }
  Configure(config);
}

void SdkServices::Configure(const json& config) {
  config_ = config.is_object() ? config : json::object();
  Rebuild();
}

const json& SdkServices::Section(const std::string& name) const {
  auto it = config_.find(name);
  return it != config_.end() && it->is_object() ? *it : EmptyObject();
}

void SdkServices::Rebuild() {
  mediation_ = MakeStandInMediation(*this);
  auto analytics = MakeStandInAnalytics(*this);
  analytics_ = std::move(analytics.analytics);
  crash_ = std::move(analytics.crash);
  remote_config_ = std::move(analytics.remote_config);
  attribution_ = MakeStandInAttribution(*this);
  social_ = MakeStandInSocial(*this);
  ad_network_ = MakeStandInAdNetwork(*this);
  product_analytics_ = MakeStandInProductAnalytics(*this);
  console_ = MakeStandInConsole(*this);
}

std::vector<SdkCallRecord> SdkServices::Calls() const {
  std::lock_guard lock(mutex_);
  return {calls_.begin(), calls_.end()};
}

std::vector<std::string> SdkServices::CallNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const auto& c : calls_) out.push_back(c.name);
  return out;
}

void SdkServices::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void SdkServices::Record(const std::string& name, json args) {
  if (OnMainThread()) {
    RecordNow(name, std::move(args));
    return;
  }
  // The module outlives every post of its world (the world goes first).
  PostToMainThread([this, name, args = std::move(args)]() mutable { RecordNow(name, std::move(args)); });
}

void SdkServices::RecordNow(const std::string& name, json args) {
  {
    std::lock_guard lock(mutex_);
    // Copies args, since the trace takes the original below. The 257th entry pushes out the
    // oldest, and the lock is released before the trace is written.
    calls_.push_back({name, args});
    if (calls_.size() > kKeptCalls) calls_.pop_front();
  }
  Trace::Write("sdk", name, json{{"args", std::move(args)}});
}

void SdkServices::MaybeFail(const std::string& name) const {
  auto fail = config_.find("fail");
  if (fail == config_.end() || !fail->is_object()) return;
  auto it = fail->find(name);
  if (it == fail->end()) return;
  // A string value becomes the reason, as in "remoteconfig.FetchAsync failed: network
  // unreachable". Any other value, even false or null, still fails the call, with "injected
  // failure".
  throw SdkError(name + " failed: " + (it->is_string() ? it->get<std::string>() : std::string("injected failure")));
}

void Call(const std::string& name, json args) {
  SdkServices* s = SdkServices::GetOrNull();
  if (!s) return;
  // Recorded before the failure is raised, so a call that throws still shows up in the list and
  // the trace. The exception reaches the caller on its own thread.
  s->Record(name, std::move(args));
  s->MaybeFail(name);
}

CONVOY_WORLD_MODULE(700, "sdk", {
  (void)engine;
  return std::make_unique<SdkServices>();
});

}  // namespace platform::sdk
