/*
 * Starts the outside SDKs: ad mediation, analytics with crash reporting, remote configuration and
 * attribution. When the mediation SDK reports its configuration, its initializer hooks the ad
 * formats enabled in the settings, passes their events on to static events, and loads fullscreen
 * ads again after a failure or a close. The static m_OnMediationInitilized event links mediation
 * to attribution, which then listens for ad revenue directly on the SDK's formats. The attribution
 * object must therefore exist before mediation reports, or it misses the event and tracks no
 * revenue.
 */
#include "publisher/initializers.h"

#include <algorithm>
#include <cmath>

#include "platform/services/app_analytics.h"
#include "platform/services/async.h"
#include "platform/services/other_sdks.h"
#include "platform/services/sdk_services.h"
#include "publisher/device_facts.h"
#include "publisher/sdk_log.h"

namespace Vantrel::Internal {

using platform::sdk::AdError;
using platform::sdk::AdFormatEvents;
using platform::sdk::AdInfo;
using platform::sdk::SdkConfiguration;
using platform::sdk::SdkServices;
using Vantrel::Settings::VantrelSettings;

// ---- ad mediation ----------------------------------------------------------------------------------

MediationInitializer::~MediationInitializer() { Unsubscribe(); }

// Removes the recorded hooks and empties the bag of retry timers, so the object starts again with
// no leftovers. Run calls it before a new start, the destructor at the end.
void MediationInitializer::Unsubscribe() {
  for (auto& u : unsubscribe_) u();
  unsubscribe_.clear();
  retries_.Clear();
}

// The exponent stops at 6: attempt 1 gives 1000 * 2 = 2000 ms, attempt 6 gives 64000 ms, and
// attempt 7 and later stay at 64000 ms.
double MediationInitializer::RetryDelayMs(int attempt) { return 1000.0 * std::pow(2.0, std::min(6, attempt)); }

// The object must be owned by a shared_ptr, or shared_from_this throws. Handing that pointer to
// the static coroutine keeps the object alive while the task is suspended.
platform::Task<SdkConfiguration> MediationInitializer::Initilize(std::string uuid) {
  return Run(shared_from_this(), std::move(uuid));
}

platform::Task<SdkConfiguration> MediationInitializer::Run(std::shared_ptr<MediationInitializer> self,
                                                           std::string uuid) {
  Log("==========[Mediation SDK initialization started]==========");
  auto* settings = VantrelSettings::Instance();
  auto* mediation = settings ? settings->MediationSettings() : nullptr;
  if (!mediation || mediation->MediationSdkKey().empty()) {
    Log("==========[Mediation SDK key is not set! Initialization stopped!]==========", VantrelLogLevel::Suppress,
        V_LogType::Error);
    throw InitAborted("the mediation SDK key is not set");
  }
  // Hooks of an earlier run go first; otherwise a second start would forward each ad event twice.
  // The flag is reset as well, so the wait below cannot end on the earlier configuration.
  self->Unsubscribe();
  self->m_isInitialized = false;
  std::weak_ptr<MediationInitializer> weak = self;
  auto& sdk = SdkServices::Get().Mediation();
  // Subscribed before InitializeSdk, so a configuration reported during that call is not missed.
  // The handler holds a weak pointer: a shared one stored in the SDK's event would keep the object
  // alive, and the destructor that unsubscribes would not run.
  auto handler = sdk.sdkInitialized.Subscribe([weak](const SdkConfiguration& config) {
    if (auto me = weak.lock()) me->OnSdkInitialized(config);
  });
  // Looks the services up again with GetOrNull, because the removal may run from the destructor
  // after they are gone.
  self->unsubscribe_.push_back([handler] {
    if (SdkServices* s = SdkServices::GetOrNull()) s->Mediation().sdkInitialized.Unsubscribe(handler);
  });
  sdk.SetSdkKey(mediation->MediationSdkKey());
  sdk.SetUserId(uuid);
  sdk.InitializeSdk();
  Log("==========[Mediation SDK initialization requested]==========");
  while (!self->m_isInitialized) co_await platform::sdk::NextFrameAsync{};
  // OnSdkInitialized stores the configuration in the same call that raises the flag, so the
  // optional has a value once the loop ends.
  co_return *self->m_configuration;
}

// The static event comes last, so its listeners find the ad hooks in place and IsInitialized true.
// Without mediation settings no format is set up, yet the start still completes and the event is
// raised.
void MediationInitializer::OnSdkInitialized(const SdkConfiguration& config) {
  auto* settings = VantrelSettings::Instance();
  if (auto* m = settings ? settings->MediationSettings() : nullptr) {
    if (m->m_useInterstitialAd) SetUpFullscreen(true);
    if (m->m_useRewardedAd) SetUpFullscreen(false);
    if (m->m_useBannerAd) SetUpBanner();
    if (m->m_useMRECAd) SetUpMRec();
  }
  m_isInitialized = true;
  m_configuration = config;
  m_OnMediationInitilized.Invoke(config);
}

// Places handlers between one SDK ad format and the static events in `ours`, passing the arguments
// on unchanged. With `retries`, failed and hidden ads are also loaded again, and `retryCount` must
// point to a counter that outlives the hooks. The label is more than log text: exactly
// "Interstitial" selects the interstitial loader, and any other label the rewarded one.
void MediationInitializer::SubscribeFormat(AdFormatEvents& sdk, AdFormatEvents& ours, bool retries, int* retryCount,
                                           const char* label) {
  std::weak_ptr<MediationInitializer> weak = weak_from_this();
  const std::string name = label;
  // Subscribes and at once records the matching removal, so Unsubscribe needs no list of events.
  // The removal keeps a reference to the event, which must outlive it.
  auto hook = [this](auto& event, auto fn) {
    auto h = event.Subscribe(std::move(fn));
    unsubscribe_.push_back([&event, h] { event.Unsubscribe(h); });
  };
  // `sdk` belongs to the stand-in, which lives as long as the engine; the hooks go with this object.
  hook(sdk.loaded, [&ours, retryCount, name](const std::string& unit, const AdInfo& info) {
    // A successful load restarts the backoff, so the next failure waits 2 seconds again.
    if (retryCount) *retryCount = 0;
    Log("===[" + name + " loaded: " + unit + "]===", VantrelLogLevel::Debug);
    ours.loaded.Invoke(unit, info);
  });
  hook(sdk.loadFailed, [weak, &ours, retries, retryCount, name](const std::string& unit, const AdError& error) {
    auto me = weak.lock();
    // For a format without retries, or once the initializer is gone, the failure is only logged
    // and forwarded.
    if (!retries || !retryCount || !me) {
      Log("===[" + name + " failed to load: " + std::to_string(error.code) + "]===", VantrelLogLevel::Debug,
          V_LogType::Error);
      ours.loadFailed.Invoke(unit, error);
      return;
    }
    // Counted before the delay is computed: the first failure makes the count 1 and waits 2000 ms,
    // the third makes it 3 and waits 8000 ms.
    ++*retryCount;
    const double delay = RetryDelayMs(*retryCount);
    Log((name == "Interstitial" ? "Interstitial failed to load with error code: "
                                : "Rewarded ad failed to load with error code: ") +
            std::to_string(error.code),
        VantrelLogLevel::Debug, V_LogType::Error);
    Log("Await for " + std::to_string(static_cast<long long>(delay)) + " miliseconds", VantrelLogLevel::Verbose,
        V_LogType::Warning);
    ours.loadFailed.Invoke(unit, error);
    // The timer takes seconds, so 4000 ms is passed as 4.0. It is kept in retries_ for Unsubscribe
    // to clear, and its weak pointer makes it do nothing if the object no longer exists.
    me->retries_.Add(platform::rx::TimerUnscaled(delay / 1000.0, [weak, unit, name] {
      if (auto again = weak.lock()) again->RetryLoad(name == "Interstitial", unit);
    }));
  });
  hook(sdk.displayed, [&ours, name](const std::string& unit, const AdInfo& info) {
    Log("===[" + name + " displayed: " + unit + "]===", VantrelLogLevel::Debug);
    ours.displayed.Invoke(unit, info);
  });
  hook(sdk.displayFailed, [&ours, name](const std::string& unit, const AdError& error, const AdInfo& info) {
    Log("===[" + name + " failed to display: " + std::to_string(error.code) + "]===", VantrelLogLevel::Debug,
        V_LogType::Error);
    ours.displayFailed.Invoke(unit, error, info);
  });
  hook(sdk.clicked, [&ours, name](const std::string& unit, const AdInfo& info) {
    Log("===[" + name + " clicked: " + unit + "]===", VantrelLogLevel::Debug);
    ours.clicked.Invoke(unit, info);
  });
  hook(sdk.hidden, [weak, &ours, retries, name](const std::string& unit, const AdInfo& info) {
    Log("===[" + name + " hidden: " + unit + "]===", VantrelLogLevel::Debug);
    ours.hidden.Invoke(unit, info);
    // A closed fullscreen ad has been used, so the next one is requested at once, with no delay
    // and no change to the retry count. Listeners hear of the close first.
    if (auto me = weak.lock(); me && retries) me->RetryLoad(name == "Interstitial", unit);
  });
  hook(sdk.receivedReward, [&ours, name](const std::string& unit, const platform::sdk::AdReward& r, const AdInfo& info) {
    Log("===[" + name + " reward received: " + r.label + "]===", VantrelLogLevel::Debug);
    ours.receivedReward.Invoke(unit, r, info);
  });
  hook(sdk.revenuePaid, [&ours](const std::string& unit, const AdInfo& info) { ours.revenuePaid.Invoke(unit, info); });
  hook(sdk.collapsed, [&ours, name](const std::string& unit, const AdInfo& info) {
    Log("===[" + name + " collapsed: " + unit + "]===", VantrelLogLevel::Debug);
    ours.collapsed.Invoke(unit, info);
  });
  hook(sdk.expanded, [&ours, name](const std::string& unit, const AdInfo& info) {
    Log("===[" + name + " expanded: " + unit + "]===", VantrelLogLevel::Debug);
    ours.expanded.Invoke(unit, info);
  });
}

void MediationInitializer::RetryLoad(bool interstitial, const std::string& unit) {
  auto& sdk = SdkServices::Get().Mediation();
  if (interstitial)
    sdk.LoadInterstitial(unit);
  else
    sdk.LoadRewardedAd(unit);
}

// Subscribes before loading, so even an outcome reported during the load call reaches the hooks.
// RetryLoad also serves this first load and leaves the counter alone. An empty unit id skips the
// format with an error log but does not fail the start-up.
void MediationInitializer::SetUpFullscreen(bool interstitial) {
  auto* m = VantrelSettings::Instance()->MediationSettings();
  const std::string unit = interstitial ? m->InterstitialAdUnitID() : m->RewardedAdUnitID();
  if (unit.empty()) {
    Log(interstitial ? "===[Interstitial Ad Unit is EMPTY! Interstitial Initialization Skipped!]==="
                     : "===[Rewarded Ad Unit is EMPTY! Reward Initialization Skipped!]===",
        VantrelLogLevel::Suppress, V_LogType::Error);
    return;
  }
  auto& sdk = SdkServices::Get().Mediation();
  if (interstitial)
    SubscribeFormat(sdk.interstitial, m_interstitial, true, &interstitialRetryAttempt, "Interstitial");
  else
    SubscribeFormat(sdk.rewarded, m_rewarded, true, &rewardedRetryAttempt, "Rewarded");
  RetryLoad(interstitial, unit);
}

void MediationInitializer::SetUpBanner() {
  auto* m = VantrelSettings::Instance()->MediationSettings();
  const std::string unit = m->BannerAdUnitID();
  if (unit.empty()) {
    Log("===[BANNER Ad Unit is EMPTY! BANNER Initialization Skipped!]===", VantrelLogLevel::Suppress,
        V_LogType::Error);
    return;
  }
  auto& sdk = SdkServices::Get().Mediation();
  // No retries and no counter: a failed banner load is only logged and forwarded. The hooks
  // precede CreateBanner so that its first events are seen.
  SubscribeFormat(sdk.banner, m_banner, false, nullptr, "Banner");
  sdk.CreateBanner(unit, m->m_bannerPosition);
  sdk.SetBannerExtraParameter(unit, "adaptive_banner", m->m_useAdaptiveBanner ? "true" : "false");
  sdk.SetBannerBackgroundColor(unit, m->m_bannerBackgroundColor);
}

void MediationInitializer::SetUpMRec() {
  auto* m = VantrelSettings::Instance()->MediationSettings();
  const std::string unit = m->MRECAdUnitID();
  if (unit.empty()) {
    Log("===[MREC Ad Unit is EMPTY! MREC Initialization Skipped!]===", VantrelLogLevel::Suppress, V_LogType::Error);
    return;
  }
  auto& sdk = SdkServices::Get().Mediation();
  // Handled as for the banner: hooked before creation, with failures forwarded but not retried
  // here.
  SubscribeFormat(sdk.mrec, m_mrec, false, nullptr, "MREC");
  sdk.CreateMRec(unit, m->m_mrecPosition);
}

// ---- analytics ---------------------------------------------------------------------------------------

platform::Task<void> AnalyticsBackendInitializer::Initilize(std::string uuid) {
  Log("==========[Analytics SDK initialization started]==========");
  auto& services = SdkServices::Get();
  platform::sdk::IAppAnalytics& analytics = services.Analytics();
  platform::sdk::ICrashReporting& crash = services.Crash();
  const auto status = co_await analytics.CheckAndFixDependenciesAsync();
  // The continuation of the check runs on a worker and touches only the two SDKs and the logger.
  auto continuation = [status, uuid, &analytics, &crash] {
    // A failed check is logged, not thrown, so it skips the user ids and the collection switch
    // without ending the start-up sequence.
    if (status != platform::sdk::DependencyStatus::Available) {
      Log(std::string("Could not resolve all analytics dependencies: ") + platform::sdk::DependencyStatusName(status),
          VantrelLogLevel::Suppress, V_LogType::Error);
      return;
    }
    analytics.SetUserId(uuid);
    crash.SetUserId(uuid);
    analytics.SetAnalyticsCollectionEnabled(true);
    Log("==========[Analytics SDK initialized]==========", VantrelLogLevel::Debug);
    analytics.SetLogLevel(5);
  };
  // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
  co_await platform::RunOnWorker(std::move(continuation));
  // Reached only after the awaited worker step has finished, so the user ids are set before this
  // property when the check succeeded.
  analytics.SetUserProperty("idfv", CurrentDeviceFacts().deviceUniqueIdentifier);
  Log("==========[Analytics SDK initialization complete]==========");
}

// ---- remote configuration -------------------------------------------------------------------------

platform::Task<RemoteConfigInitResult> RemoteConfigInitializer::Initilize(std::string /*uuid*/) {
  Log("==========[Remote config initialization started]==========");
  platform::sdk::IRemoteConfig& rc = SdkServices::Get().RemoteConfig();
  std::vector<std::pair<std::string, platform::sdk::AnalyticsValue>> defaults;
  // The order matters: defaults, fetch, activate, then read. The defaults give both keys a value
  // before anything is fetched, and their types match the reads below, an integer for GetLong and
  // a string for GetString.
  defaults.emplace_back("ab_test", int64_t{0});
  defaults.emplace_back("ab_group", std::string());
  co_await rc.SetDefaultsAsync(defaults);
  co_await rc.FetchAsync(0);
  co_await rc.ActivateAsync();
  std::string group = rc.GetString("ab_group");
  const int test = static_cast<int>(rc.GetLong("ab_test"));
  co_return RemoteConfigInitResult(std::move(group), test);
}

// ---- attribution ------------------------------------------------------------------------------------

AttributionInitializer::AttributionInitializer() {
  // Subscribes at construction, not in Initilize, so mediation may report before or after the
  // attribution SDK is started.
  MediationInitializer::m_OnMediationInitilized.Subscribe<&AttributionInitializer::OnMediationStarted>(this);
}

AttributionInitializer::~AttributionInitializer() {
  MediationInitializer::m_OnMediationInitilized.Unsubscribe<&AttributionInitializer::OnMediationStarted>(this);
  UnsubscribeRevenue();
}

// Acts on the first report only: it removes itself from the event, and revenue_subscribed_ guards
// against hooking the formats twice, which would track each payment twice.
void AttributionInitializer::OnMediationStarted(const SdkConfiguration&) {
  MediationInitializer::m_OnMediationInitilized.Unsubscribe<&AttributionInitializer::OnMediationStarted>(this);
  SdkServices* s = SdkServices::GetOrNull();
  if (!s || revenue_subscribed_) return;
  for (auto* f : s->Mediation().Formats()) f->revenuePaid.Subscribe<&AttributionInitializer::OnRevenuePaidEvent>(this);
  revenue_subscribed_ = true;
}

void AttributionInitializer::UnsubscribeRevenue() {
  // Does nothing when the services are already gone or no revenue hook was made, so the destructor
  // can call it in either case.
  SdkServices* s = SdkServices::GetOrNull();
  if (!s || !revenue_subscribed_) return;
  for (auto* f : s->Mediation().Formats())
    f->revenuePaid.Unsubscribe<&AttributionInitializer::OnRevenuePaidEvent>(this);
  revenue_subscribed_ = false;
}

// Runs for each format returned by Formats(), not just interstitials. The user id comes from
// m_uuid, which stays empty until Initilize has been called.
void AttributionInitializer::OnRevenuePaidEvent(const std::string& /*adUnitId*/, const AdInfo& info) {
  Log("===[On_interstitial_revenue_paid! Placement:" + info.placement + " Amount:" + std::to_string(info.revenue) +
          "]===",
      VantrelLogLevel::Verbose);
  platform::sdk::AdRevenue r;
  r.source = platform::sdk::IAttribution::kSourceMediation;
  r.revenue = info.revenue;
  r.currency = "USD";
  r.network = info.networkName;
  r.adUnit = info.adUnitIdentifier;
  r.placement = info.placement;
  r.callbackParameters = {{"user_id", m_uuid}};
  SdkServices::Get().Attribution().TrackAdRevenue(r);
}

platform::Task<void> AttributionInitializer::Initilize(std::string uuid) {
  // Kept for OnRevenuePaidEvent, which attaches it to each revenue record; the session parameter
  // below is set separately, before Start.
  m_uuid = uuid;
  Log("==========[Attribution SDK initialization started]==========");
  auto& attribution = SdkServices::Get().Attribution();
  attribution.AddSessionCallbackParameter("user_id", uuid);
  const auto* a = VantrelSettings::Instance()->AttributionSettings();
  platform::sdk::AttributionConfig config;
  config.appToken = a->m_attributionAppToken;
  config.environment = a->m_attributionEnviroment;
  // True for level 7 alone; level 6, for example, gives false. The level itself is passed on
  // unchanged in either case.
  config.allowSuppressLogLevel = a->m_attributionLogLevel == 7;
  config.logLevel = a->m_attributionLogLevel;
  config.sendInBackground = a->m_attributionSendInBackground;
  config.eventBufferingEnabled = a->AttributionEventBufferingEnabled();
  config.launchDeferredDeeplink = a->m_attributionLaunchDeferredDeeplink;
  attribution.Start(config);
  co_await platform::sdk::NextFrameAsync{};
}

}  // namespace Vantrel::Internal
