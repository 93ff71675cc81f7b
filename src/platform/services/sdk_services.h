// Local stand-ins for the outside SDKs the publisher services use: ad mediation, app analytics with
// crash reporting and remote configuration, attribution, social network, ad network, product analytics
// and the in-game debug console. Each sits behind a small interface; every call a stand-in receives is
// written, in order and with its arguments, to the run's trace as
//   {"kind": "sdk", "name": "<sdk>.<Call>", "data": {"args": [...]}}
// and kept in memory for tests. Nothing goes over the network.
//
// Their behaviour comes from an optional local file, "sdk_standins.json" in the data folder:
//   {
//     "mediation": {"consentDialogState": 1, "initFrames": 1},   // 0 unknown, 1 applies, 2 does not apply
//     "analytics": {"dependencyStatus": "available"},
//     "remoteConfig": {"ab_group": "B", "ab_test": 2},           // fetched values
//     "fail": {"remoteconfig.FetchAsync": "network unreachable"}  // calls that fail, with the error text
//   }
// A missing file gives the defaults (consent does not apply, dependencies available, no values, no
// failures); a bad one is reported in the log, naming the file, and the defaults are used.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/world.h"

namespace platform::sdk {

using json = nlohmann::json;

// The error a stand-in raises for a call that the configuration asks to fail.
class SdkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IAdMediation;
class IAppAnalytics;
class ICrashReporting;
class IRemoteConfig;
class IAttribution;
class ISocialNetwork;
class IAdNetwork;
class IProductAnalytics;
class IDebugConsole;

struct SdkCallRecord {
  std::string name;  // "<sdk>.<Call>"
  json args;         // array, in call order
};

// Holds the stand-ins of one engine (world module "services").
class SdkServices final : public WorldModule {
 public:
  static constexpr const char* kConfigFile = "sdk_standins.json";

  SdkServices();
  ~SdkServices() override;

  // The running engine's stand-ins; throws if the engine has none.
  static SdkServices& Get();
  static SdkServices* GetOrNull();

  IAdMediation& Mediation() { return *mediation_; }
  IAppAnalytics& Analytics() { return *analytics_; }
  ICrashReporting& Crash() { return *crash_; }
  IRemoteConfig& RemoteConfig() { return *remote_config_; }
  IAttribution& Attribution() { return *attribution_; }
  ISocialNetwork& Social() { return *social_; }
  IAdNetwork& AdNetwork() { return *ad_network_; }
  IProductAnalytics& ProductAnalytics() { return *product_analytics_; }
  IDebugConsole& Console() { return *console_; }

  // Rebuilds every stand-in from the configuration file in the data folder / from the given JSON.
  void LoadConfig();
  void Configure(const json& config);
  const json& Config() const { return config_; }
  // A section of the configuration ("mediation", ...), an empty object when absent.
  const json& Section(const std::string& name) const;

  // The calls received since the stand-ins were made (or last cleared), in order: the latest
  // kKeptCalls of them, so a long session keeps a bounded record (the trace has every call).
  static constexpr size_t kKeptCalls = 256;
  std::vector<SdkCallRecord> Calls() const;
  std::vector<std::string> CallNames() const;
  void ClearCalls();

  // Records a call. Calls made off the main thread are handed to the main thread, so the trace keeps
  // the order in which the main thread sees their effects and its frame numbers stay repeatable.
  void Record(const std::string& name, json args);
  // Throws SdkError when the configuration names this call under "fail".
  void MaybeFail(const std::string& name) const;

 private:
  void RecordNow(const std::string& name, json args);
  void Rebuild();
  json config_ = json::object();
  mutable std::mutex mutex_;
  std::deque<SdkCallRecord> calls_;
  std::unique_ptr<IAdMediation> mediation_;
  std::unique_ptr<IAppAnalytics> analytics_;
  std::unique_ptr<ICrashReporting> crash_;
  std::unique_ptr<IRemoteConfig> remote_config_;
  std::unique_ptr<IAttribution> attribution_;
  std::unique_ptr<ISocialNetwork> social_;
  std::unique_ptr<IAdNetwork> ad_network_;
  std::unique_ptr<IProductAnalytics> product_analytics_;
  std::unique_ptr<IDebugConsole> console_;
};

// True on the thread that made the running engine's stand-ins (the main thread).
bool OnMainThread();
// Runs `fn` now on the main thread, or hands it to the main thread (next frame) from a worker.
void RunOnMainThread(std::function<void()> fn);

// Records a call on the running engine's stand-ins (nothing without an engine) and raises the
// configured failure of that call, if any.
void Call(const std::string& name, json args = json::array());

}  // namespace platform::sdk
