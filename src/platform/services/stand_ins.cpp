#include "platform/services/stand_ins.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "platform/services/async.h"

namespace platform::sdk {

// Keeps keys and tokens out of the trace while still showing whether one was given; the fixed mask
// hides the length too.
std::string Redacted(const std::string& secret) { return secret.empty() ? "" : "***"; }

const char* ConsentDialogStateName(ConsentDialogState s) {
  switch (s) {
    case ConsentDialogState::Unknown: return "Unknown";
    case ConsentDialogState::Applies: return "Applies";
    case ConsentDialogState::DoesNotApply: return "DoesNotApply";
  }
  return "Unknown";
}

namespace {
// The position in this table is the DependencyStatus value, since both lookups below cast between
// the two. Its order must follow the enum.
constexpr const char* kDependencyNames[] = {
    "available",           "unavailable_disabled",       "unavailable_invalid", "unavailable_missing",
    "unavailable_permission", "unavailable_updaterequired", "unavailable_updating", "unavailable_other",
};
}  // namespace

const char* DependencyStatusName(DependencyStatus s) { return kDependencyNames[static_cast<int>(s)]; }

// Compares exactly, including case; an unknown name gives nullopt and leaves the fallback to the
// caller.
std::optional<DependencyStatus> DependencyStatusFromName(const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(kDependencyNames)); ++i)
    if (name == kDependencyNames[i]) return static_cast<DependencyStatus>(i);
  return std::nullopt;
}

const char* AttributionEnvironmentName(int environment) {
  // Only Sandbox's value 0 gives "sandbox"; any other number, say 7, reads as "production".
  return environment == static_cast<int>(AttributionEnvironment::Sandbox) ? "sandbox" : "production";
}

const char* ProgressionStatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start: return "Start";
    case ProgressionStatus::Complete: return "Complete";
    case ProgressionStatus::Fail: return "Fail";
  }
  return "Start";
}

namespace {

// Builds the JSON from whichever type the variant holds, so numbers stay numbers instead of
// becoming text.
json ValueJson(const AnalyticsValue& v) {
  return std::visit([](const auto& x) { return json(x); }, v);
}
const char* ValueType(const AnalyticsValue& v) {
  // Relies on the order of the variant's alternatives: string first, integer second, and whatever
  // follows is called a double.
  switch (v.index()) {
    case 0: return "string";
    case 1: return "long";
    default: return "double";
  }
}
// An integer parameter "level" of 3 becomes {"name": "level", "type": "long", "value": 3}. The
// order and any repeated names are kept.
json ParametersJson(const std::vector<AnalyticsParameter>& ps) {
  json out = json::array();
  for (const auto& p : ps) out.push_back({{"name", p.name}, {"type", ValueType(p.value)}, {"value", ValueJson(p.value)}});
  return out;
}

// Work a stand-in does some frames later, dropped if the stand-in has been replaced meanwhile.
class Deferred {
 public:
  // Zero or negative `frames` count as 1, so `fn` never runs inside the call that asked for it,
  // and a caller can finish its own work first.
  void Later(int frames, std::function<void()> fn) {
    std::weak_ptr<int> alive = alive_;
    Step(std::max(1, frames), std::move(alive), std::move(fn));
  }

 private:
  // Waits by posting itself again, one hop a frame: 3 frames go through Step(3), Step(2) and
  // Step(1), which runs `fn`. The token is checked at each hop before `fn` is touched, because
  // `fn` usually holds a bare pointer or reference into the owner.
  static void Step(int frames, std::weak_ptr<int> alive, std::function<void()> fn) {
    PostToMainThread([frames, alive = std::move(alive), fn = std::move(fn)]() mutable {
      if (alive.expired()) return;
      if (frames > 1)
        Step(frames - 1, std::move(alive), std::move(fn));
      else
        fn();
    });
  }
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// ---- ad mediation ------------------------------------------------------------------------------

class StandInMediation final : public IAdMediation {
 public:
  explicit StandInMediation(SdkServices& s) : s_(s) {}

  void SetSdkKey(const std::string& key) override { Call("mediation.SetSdkKey", {Redacted(key)}); }
  void SetUserId(const std::string& userId) override { Call("mediation.SetUserId", {userId}); }
  void InitializeSdk() override {
    // A configured failure throws here, before anything is scheduled, so the SDK then stays
    // uninitialised.
    Call("mediation.InitializeSdk");
    const json& m = s_.Section("mediation");
    SdkConfiguration config;
    // Out-of-range settings are pulled to the nearest state, 9 to 2 and -1 to 0, so the cast gives
    // one of the three states. Without a setting it is 2, consent does not apply.
    config.consentDialogState =
        static_cast<ConsentDialogState>(std::clamp(m.value("consentDialogState", 2), 0, 2));
    config.countryCode = m.value("countryCode", std::string("ZZ"));
    defer_.Later(m.value("initFrames", 1), [this, config] {
      // Set before the notification, so a listener that asks IsInitialized() already gets true.
      initialized_ = true;
      sdkInitialized.Invoke(config);
    });
  }
  bool IsInitialized() const override { return initialized_; }
  void SetHasUserConsent(bool consent) override { Call("mediation.SetHasUserConsent", {consent}); }
  void ShowMediationDebugger() override { Call("mediation.ShowMediationDebugger"); }

  void LoadInterstitial(const std::string& unit) override { Load("mediation.LoadInterstitial", unit, interstitial); }
  void LoadRewardedAd(const std::string& unit) override { Load("mediation.LoadRewardedAd", unit, rewarded); }
  // Unlike the two loads above, a configured failure is thrown to the caller here, and no
  // notification follows.
  void CreateBanner(const std::string& unit, int position) override {
    Call("mediation.CreateBanner", {unit, position});
    Loaded(unit, banner);
  }
  void SetBannerExtraParameter(const std::string& unit, const std::string& key, const std::string& value) override {
    Call("mediation.SetBannerExtraParameter", {unit, key, value});
  }
  void SetBannerBackgroundColor(const std::string& unit, const Color& c) override {
    Call("mediation.SetBannerBackgroundColor", {unit, json::array({c.r, c.g, c.b, c.a})});
  }
  void CreateMRec(const std::string& unit, int position) override {
    Call("mediation.CreateMRec", {unit, position});
    Loaded(unit, mrec);
  }

 private:
  // Splits Call() in two so that the configured failure can be caught and turned into a
  // notification. The call is recorded either way, and exactly one of loaded and loadFailed is
  // scheduled for the next frame.
  void Load(const std::string& call, const std::string& unit, AdFormatEvents& format) {
    s_.Record(call, {unit});
    try {
      s_.MaybeFail(call);
    } catch (const SdkError& e) {
      // A failed load is reported through the format's notification, as the real SDK does.
      defer_.Later(1, [unit, &format, msg = std::string(e.what())] { format.loadFailed.Invoke(unit, AdError{-1, msg}); });
      return;
    }
    Loaded(unit, format);
  }
  void Loaded(const std::string& unit, AdFormatEvents& format) {
    defer_.Later(1, [unit, &format] { format.loaded.Invoke(unit, AdInfo{unit, "StandIn", "", 0.0}); });
  }
  SdkServices& s_;
  bool initialized_ = false;
  Deferred defer_;
};

// ---- analytics, crash reporting, remote configuration ---------------------------------------------

class StandInAnalytics final : public IAppAnalytics {
 public:
  explicit StandInAnalytics(SdkServices& s) : s_(s) {}

  Task<DependencyStatus> CheckAndFixDependenciesAsync() override {
    // Recorded at once, but the configured failure is left to Check(), so it reaches whoever
    // awaits the task and not the line that makes the call.
    s_.Record("analytics.CheckAndFixDependenciesAsync", json::array());
    const std::string name = s_.Section("analytics").value("dependencyStatus", std::string("available"));
    // A misspelt status in the settings becomes UnavailableOther, so it shows up as a failed check
    // and does not pass for "available".
    return Check(&s_, DependencyStatusFromName(name).value_or(DependencyStatus::UnavailableOther));
  }
  // Callable from a worker thread.
  void SetUserId(const std::string& userId) override { Call("analytics.SetUserId", {userId}); }
  void SetAnalyticsCollectionEnabled(bool enabled) override {
    Call("analytics.SetAnalyticsCollectionEnabled", {enabled});
    collection_ = enabled;
  }
  bool AnalyticsCollectionEnabled() const override { return collection_; }
  void SetLogLevel(int level) override { Call("analytics.SetLogLevel", {level}); }
  void SetUserProperty(const std::string& name, const std::optional<std::string>& value) override {
    // A missing value is recorded as JSON null, which keeps it distinct from an empty string.
    Call("analytics.SetUserProperty", {name, value ? json(*value) : json(nullptr)});
  }
  // Forwards to the overload below, so an event without parameters is recorded once, with an empty
  // list.
  void LogEvent(const std::string& name) override { LogEvent(name, {}); }
  void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) override {
    Call("analytics.LogEvent", {name, ParametersJson(parameters)});
    // The trace has the event even while collection is off; only Collected() depends on the
    // switch, which starts off. Event number 257 pushes out the oldest.
    if (collection_) {
      collected_.push_back({name, parameters});
      if (collected_.size() > SdkServices::kKeptCalls) collected_.pop_front();
    }
  }
  std::vector<CollectedEvent> Collected() const override { return {collected_.begin(), collected_.end()}; }

 private:
  static Task<DependencyStatus> Check(SdkServices* s, DependencyStatus status) {
    co_await NextFrameAsync{};
    s->MaybeFail("analytics.CheckAndFixDependenciesAsync");
    co_return status;
  }
  SdkServices& s_;
  std::atomic<bool> collection_{false};
  std::deque<CollectedEvent> collected_;  // the latest kKeptCalls
};

// Needs no reference to the services, since Call() finds the running engine's by itself.
class StandInCrash final : public ICrashReporting {
 public:
  void SetUserId(const std::string& userId) override { Call("crash.SetUserId", {userId}); }
};

class StandInRemoteConfig final : public IRemoteConfig {
 public:
  explicit StandInRemoteConfig(SdkServices& s) : s_(s) {}

  Task<void> SetDefaultsAsync(const std::vector<std::pair<std::string, AnalyticsValue>>& defaults) override {
    json args = json::array();
    for (const auto& [k, v] : defaults) {
      args.push_back({{"key", k}, {"value", ValueJson(v)}});
      // Defaults count at once, before the returned task finishes and even if it fails. A later
      // call overwrites the keys it names and leaves the others.
      defaults_[k] = ValueJson(v);
    }
    s_.Record("remoteconfig.SetDefaultsAsync", {args});
    return Finish(&s_, "remoteconfig.SetDefaultsAsync");
  }
  // The expiry time is only recorded; nothing is cached by time, and each successful fetch copies
  // the settings afresh.
  Task<void> FetchAsync(double cacheExpirationSeconds) override {
    s_.Record("remoteconfig.FetchAsync", {cacheExpirationSeconds});
    return Fetch(this);
  }
  Task<bool> ActivateAsync() override {
    s_.Record("remoteconfig.ActivateAsync", json::array());
    return Activate(this);
  }
  std::string GetString(const std::string& key) const override {
    Call("remoteconfig.GetString", {key});
    const json* v = Find(key);
    if (!v) return "";
    // A string comes back without quotes, anything else as its JSON text: "B" gives B, the number
    // 2 gives 2 and true gives true.
    return v->is_string() ? v->get<std::string>() : v->dump();
  }
  int64_t GetLong(const std::string& key) const override {
    Call("remoteconfig.GetLong", {key});
    const json* v = Find(key);
    if (!v) return 0;
    // Goes through double, so 2.9 gives 2, and whole numbers beyond 2^53 may lose their last
    // digits.
    if (v->is_number()) return static_cast<int64_t>(v->get<double>());
    if (v->is_string()) {
      try {
        // Leading digits are enough: "12abc" gives 12. Text without a number, or a number too
        // large for the type, throws and ends as 0, the same answer as for a missing key.
        return std::stoll(v->get<std::string>());
      } catch (...) {
      }
    }
    return 0;
  }

 private:
  // `call` is taken by value because the coroutine still needs it a frame later, when a caller's
  // temporary would be gone.
  static Task<void> Finish(SdkServices* s, std::string call) {
    co_await NextFrameAsync{};
    s->MaybeFail(call);
  }
  static Task<void> Fetch(StandInRemoteConfig* self) {
    co_await NextFrameAsync{};
    // Throws before the assignment, so a failed fetch keeps the values fetched earlier. New values
    // stay invisible to GetString() and GetLong() until they are activated.
    self->s_.MaybeFail("remoteconfig.FetchAsync");
    self->fetched_ = self->s_.Section("remoteConfig");
  }
  static Task<bool> Activate(StandInRemoteConfig* self) {
    co_await NextFrameAsync{};
    self->s_.MaybeFail("remoteconfig.ActivateAsync");
    // Compared before the copy. After fetching {"ab_group": "B"} the first activation returns true
    // and a second one without new values false; activating with nothing fetched is false too.
    const bool changed = self->fetched_ != self->active_;
    self->active_ = self->fetched_;
    co_return changed;
  }
  // Activated values win over defaults. The pointer leads into active_ or defaults_, so use it
  // before either changes.
  const json* Find(const std::string& key) const {
    if (auto it = active_.find(key); it != active_.end()) return &*it;
    if (auto it = defaults_.find(key); it != defaults_.end()) return &it->second;
    return nullptr;
  }
  SdkServices& s_;
  std::map<std::string, json> defaults_;
  json fetched_ = json::object();
  json active_ = json::object();
};

// ---- the smaller ones ----------------------------------------------------------------------------

class StandInAttribution final : public IAttribution {
 public:
  void AddSessionCallbackParameter(const std::string& key, const std::string& value) override {
    Call("attribution.AddSessionCallbackParameter", {key, value});
  }
  void Start(const AttributionConfig& c) override {
    // The settings are recorded as one object with named fields, the app token masked.
    Call("attribution.Start", {{{"appToken", Redacted(c.appToken)},
                                {"environment", AttributionEnvironmentName(c.environment)},
                                {"allowSuppressLogLevel", c.allowSuppressLogLevel},
                                {"logLevel", c.logLevel},
                                {"sendInBackground", c.sendInBackground},
                                {"eventBufferingEnabled", c.eventBufferingEnabled},
                                {"launchDeferredDeeplink", c.launchDeferredDeeplink}}});
    started_ = true;
  }
  bool IsStarted() const override { return started_; }
  void TrackAdRevenue(const AdRevenue& r) override {
    json params = json::array();
    // `params` starts as an array, so each pair is appended as a [key, value] list; order and
    // repeated keys survive, which an object would not allow.
    for (const auto& [k, v] : r.callbackParameters) params.push_back({k, v});
    Call("attribution.TrackAdRevenue",
         {r.source, r.revenue, r.currency, r.network, r.adUnit, r.placement, params});
  }

 private:
  bool started_ = false;
};

class StandInSocial final : public ISocialNetwork {
 public:
  bool IsInitialized() const override {
    // Even this question is recorded, so polling it adds a trace entry each time.
    Call("social.IsInitialized");
    return initialized_;
  }
  void Init(std::function<void()> onInitComplete) override {
    Call("social.Init");
    defer_.Later(1, [this, cb = std::move(onInitComplete)] {
      // Set first, so the callback already sees the network as initialised. An empty callback is
      // allowed.
      initialized_ = true;
      if (cb) cb();
    });
  }
  void ActivateApp() override { Call("social.ActivateApp"); }

 private:
  bool initialized_ = false;
  Deferred defer_;
};

class StandInAdNetwork final : public IAdNetwork {
 public:
  void Initialize() override { Call("adnetwork.Initialize"); }
};

class StandInProductAnalytics final : public IProductAnalytics {
 public:
  void Initialize() override { Call("productanalytics.Initialize"); }
  // The two overloads share one call name in the trace; an event with a score is told apart by its
  // third argument.
  void AddProgressionEvent(ProgressionStatus status, const std::string& progression) override {
    Call("productanalytics.AddProgressionEvent", {ProgressionStatusName(status), progression});
  }
  void AddProgressionEvent(ProgressionStatus status, const std::string& progression, int score) override {
    Call("productanalytics.AddProgressionEvent", {ProgressionStatusName(status), progression, score});
  }
};

class StandInConsole final : public IDebugConsole {
 public:
  void Open() override {
    Call("console.Open");
    open_ = true;
  }
  bool IsOpen() const override { return open_; }
  void RegisterCommand(const std::string& name, const std::string& description, std::function<void()> run) override {
    Call("console.RegisterCommand", {name, description});
    // Reached only if Call() did not throw, so a registration configured to fail leaves any
    // earlier command of that name in place.
    commands_[name] = {description, std::move(run)};
  }
  // This and the next two questions are not recorded, unlike Open(), RegisterCommand() and
  // Execute().
  bool HasCommand(const std::string& name) const override { return commands_.count(name) > 0; }
  std::vector<std::string> Commands() const override {
    std::vector<std::string> names;
    for (const auto& [name, command] : commands_) names.push_back(name);
    return names;
  }
  std::string Description(const std::string& name) const override {
    auto it = commands_.find(name);
    return it == commands_.end() ? "" : it->second.first;
  }
  bool Execute(const std::string& name) override {
    // Recorded before the lookup, so attempts to run unknown commands show in the trace as well.
    Call("console.Execute", {name});
    auto it = commands_.find(name);
    if (it == commands_.end()) return false;
    auto run = it->second.second;  // a command may register others while it runs
    // A command registered with an empty function does nothing but still counts as executed.
    if (run) run();
    return true;
  }

 private:
  bool open_ = false;
  // Maps a name to its description and action. The map's sorting is what gives Commands() its name
  // order.
  std::map<std::string, std::pair<std::string, std::function<void()>>> commands_;
};

}  // namespace

std::unique_ptr<IAdMediation> MakeStandInMediation(SdkServices& s) { return std::make_unique<StandInMediation>(s); }
AnalyticsStandIns MakeStandInAnalytics(SdkServices& s) {
  return {std::make_unique<StandInAnalytics>(s), std::make_unique<StandInCrash>(),
          std::make_unique<StandInRemoteConfig>(s)};
}
std::unique_ptr<IAttribution> MakeStandInAttribution(SdkServices&) { return std::make_unique<StandInAttribution>(); }
std::unique_ptr<ISocialNetwork> MakeStandInSocial(SdkServices&) { return std::make_unique<StandInSocial>(); }
std::unique_ptr<IAdNetwork> MakeStandInAdNetwork(SdkServices&) { return std::make_unique<StandInAdNetwork>(); }
std::unique_ptr<IProductAnalytics> MakeStandInProductAnalytics(SdkServices&) {
  return std::make_unique<StandInProductAnalytics>();
}
std::unique_ptr<IDebugConsole> MakeStandInConsole(SdkServices&) { return std::make_unique<StandInConsole>(); }

}  // namespace platform::sdk
