/*
 * Collects what happens in the game and in its ads, queues it as analytics events and sends the
 * queue once the SDK reports that it has started. Wire connects the component to the ad and
 * launcher events; their handlers and the static Raise methods build an event, enqueue it and ask
 * for a dispatch, which leaves the queue alone until SdkInitilizeComplete sets the started flag.
 * Queue, flag, timers and frame-rate tool are static, so the Raise methods need no live component.
 * Durations are read into an event before the timers behind them are restarted, and that order
 * must stay.
 */
#include "publisher/vantrel_integration.h"

#include "platform/services/app_analytics.h"
#include "platform/services/other_sdks.h"
#include "platform/services/sdk_services.h"
#include "publisher/device_facts.h"
#include "publisher/external_data.h"
#include "publisher/initializers.h"
#include "publisher/vantrel_launcher.h"
#include "publisher/sdk_log.h"
#include "publisher/vantrel_settings.h"

using platform::sdk::AdError;
using platform::sdk::AdInfo;
using platform::sdk::SdkServices;
using Vantrel::Internal::Log;
using Vantrel::Internal::MediationInitializer;
using Vantrel::Internal::VantrelLauncher;
using Vantrel::Internal::Events::DispatchOrder;
using Vantrel::Internal::Events::VantrelEvent_String;
using Vantrel::Internal::SavedData::ExternalData;
using Vantrel::Internal::Time::TimeUtils;

namespace {


}  // namespace

// ---- the component ------------------------------------------------------------------------------------

void VantrelIntegration::CreateInstance() {
  // A second call keeps the component that is already there, so its handlers are not subscribed
  // twice.
  if (m_instance) return;
  platform::GameObject* go = platform::GameObject::Create("VantrelMethods");
  m_instance.Reset(go->AddComponent<VantrelIntegration>());
  platform::DontDestroyOnLoad(go);
}

VantrelIntegration* VantrelIntegration::Instance() { return m_instance.Get(); }

namespace {
// Runs fn and logs a std::exception instead of passing it on; other thrown types still get
// through. Whatever fn had left to do after the throw is skipped, including timer restarts.
template <class F>
void Shielded(const char* what, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log(std::string("Vantrel: ") + what + " not reported: " + e.what(), VantrelLogLevel::Suppress, V_LogType::Error);
  }
}

// The handler is a template argument, so subscribing and unsubscribing name the same method and
// one list in Wire serves both directions.
template <auto Method, class E>
void Link(E& event, VantrelIntegration* self, bool on) {
  if (on)
    event.template Subscribe<Method>(self);
  else
    event.template Unsubscribe<Method>(self);
}
}  // namespace

// Connects or disconnects everything in one pass. The flag makes repeated calls harmless: after
// Reset has called Wire(false), OnDestroy calls it again and it returns at once.
void VantrelIntegration::Wire(bool on) {
  if (subscribed_ == on) return;
  subscribed_ = on;
  using M = MediationInitializer;
  using V = VantrelIntegration;
  // A closing interstitial has two handlers, one that counts it and one that passes the closing on
  // to m_OnAdClosed. Rewarded ads are wired the same way below, with the reward itself as a
  // separate event.
  Link<&V::InterWatchCountEvent>(M::m_interstitial.hidden, this, on);
  Link<&V::OnAdClosed>(M::m_interstitial.hidden, this, on);
  Link<&V::OnAdDisplayFailed>(M::m_interstitial.displayFailed, this, on);
  Link<&V::RewardWatchCountEvent>(M::m_rewarded.hidden, this, on);
  Link<&V::RaiseAdWatchedEvent>(M::m_rewarded.receivedReward, this, on);
  Link<&V::OnAdClosed>(M::m_rewarded.hidden, this, on);
  Link<&V::OnAdDisplayFailed>(M::m_rewarded.displayFailed, this, on);
  // The services may already be gone when this runs during teardown, hence the lookup that can
  // return null. Revenue is taken from every format that mediation lists, not just the two above.
  if (SdkServices* s = SdkServices::GetOrNull())
    for (auto* f : s->Mediation().Formats()) Link<&V::RaiseAdRevenueEvent>(f->revenuePaid, this, on);
  // Taken off here too, should this go before the SDK has started: it must not be called later.
  Link<&V::SdkInitilizeComplete>(VantrelLauncher::m_OnVantrelInitialized, this, on);
  Link<&V::OnRecivedRemoteConfig>(VantrelLauncher::m_OnRemoteConfigRecived, this, on);
}

void VantrelIntegration::Awake() { Wire(true); }

void VantrelIntegration::OnDestroy() {
  Wire(false);
  // The measurement was started with this component as its host, so it is ended along with it and
  // the result is dropped.
  if (m_measureTool && m_measureTool->MeasurmentInProcess()) m_measureTool->StopMeasurement();
  // The static reference is cleared only by its own holder, so a stray second component cannot
  // take the live one out of use.
  if (m_instance.Get() == this) m_instance.Reset();
  // The component may be removed alone or as part of its object. The object is destroyed here only
  // if that is not already under way.
  if (gameObject() && !gameObject()->IsDestroying()) platform::Destroy(gameObject());
}

void VantrelIntegration::Reset() {
  // The old component may outlive this call. Unwired first, it can no longer push events into the
  // emptied queue.
  if (VantrelIntegration* i = m_instance.Get()) i->Wire(false);
  m_instance.Reset();
  m_sdkInitializedFinished = false;
  m_currentRewardType = AdRewardType::other;
  m_analyticsEventQueue.clear();
  m_measureTool.reset();
  m_OnAdOpen.Clear();
  m_OnAdClosed.Clear();
  m_adInterruptionTimer.reset();
  m_sessionTimer.reset();
  m_backGroundTimer.reset();
}

// ---- lazily made parts ------------------------------------------------------------------------------

Vantrel::Internal::FPS_MeasureTool& VantrelIntegration::FPS_MeasureTool() {
  // Made on first use and kept until Reset, so callers share one tool and can ask whether a
  // measurement is running.
  if (!m_measureTool) m_measureTool = std::make_unique<Vantrel::Internal::FPS_MeasureTool>();
  return *m_measureTool;
}

VantrelIntegration::Timer& VantrelIntegration::AdInterrupterTimer() {
  // The two subscriptions are made together with the timer, so they exist once per timer. Reset
  // has to drop the timer and clear both events together; keeping the events would leave a second
  // pair of handlers after the next creation. Until the first call here, ads are not timed.
  if (!m_adInterruptionTimer) {
    m_adInterruptionTimer = std::make_unique<Timer>(true, "AdInterupter_Timer");
    m_OnAdOpen.Subscribe([] { AdInterrupterTimer().PlayTimer(); });
    m_OnAdClosed.Subscribe([] { AdInterrupterTimer().PauseTimer(); });
  }
  return *m_adInterruptionTimer;
}

VantrelIntegration::Timer& VantrelIntegration::SessionTimer() {
  if (!m_sessionTimer) m_sessionTimer = std::make_unique<Timer>(true, "Session_Timer");
  return *m_sessionTimer;
}

VantrelIntegration::Timer& VantrelIntegration::BackGroundTimer() {
  if (!m_backGroundTimer) m_backGroundTimer = std::make_unique<Timer>(true, "");
  return *m_backGroundTimer;
}

platform::sdk::IAppAnalytics& VantrelIntegration::Analytics() { return SdkServices::Get().Analytics(); }

// ---- user properties and timers -------------------------------------------------------------------------

void VantrelIntegration::RaiseLevelIdUserProperety(const std::string& levelId) {
  Analytics().SetUserProperty("level_id", levelId);
}

void VantrelIntegration::SetScreenUserProperty(const std::string& gameScreen) {
  Analytics().SetUserProperty("screen", gameScreen);
}

void VantrelIntegration::SetFirstTimeOpenUserProperty() {
  Analytics().SetUserProperty("custom_first_open_time", std::to_string(TimeUtils::GetUnixTimeInSeconds()));
}

void VantrelIntegration::BeginSessionTimer() {
  // Reset before play, so that the new session counts from zero whatever the timer held.
  SessionTimer().ResetTimer();
  SessionTimer().PlayTimer();
}

int32_t VantrelIntegration::FinishSessionTimer() { return SessionTimer().FinishTimerGetTime(); }

// Keeps background time out of the session time. With the limit at 300, an absence of 120 seconds
// resumes the paused session timer, while exactly 300 already starts a new session and resets the
// ad timer.
void VantrelIntegration::UpdateTimersStateOnPause(bool pauseState) {
  if (pauseState) {
    // A repeated pause must not restart the count; the absence is measured from the first one.
    if (BackGroundTimer().IsTimerCounting()) return;
    BackGroundTimer().PlayTimer();
    if (SessionTimer().IsTimerCounting()) SessionTimer().PauseTimer();
    Log("APP MOVE IN BACKGROUND! STARTING BACKGROUND TIMER!", VantrelLogLevel::Verbose);
    return;
  }
  // A resume with no pause before it has nothing to measure and leaves the timers as they are.
  if (!BackGroundTimer().IsTimerCounting()) return;
  const int32_t away = BackGroundTimer().FinishTimerGetTime();
  if (away >= timeUntilTimerReset) {
    AdInterrupterTimer().ResetTimer();
    BeginSessionTimer();
    Log("Application was too long in background mode! " + std::to_string(away) + " seconds in background!",
        VantrelLogLevel::Verbose);
    return;
  }
  SessionTimer().PlayTimer();
  Log("APP MOVE OUT OF BACKGROUND! STOPING BACKGROUND TIMER!", VantrelLogLevel::Verbose);
  Log("Application was " + std::to_string(away) + " seconds in background", VantrelLogLevel::Verbose);
}

// ---- level events ---------------------------------------------------------------------------------------

void VantrelIntegration::RaiseLevelStartEvent(const std::string& level_id, bool measureFPS, const std::string& skin,
                                              const std::string& gameType) {
  // Reached from the game's own flow: nothing here may throw into it.
  Shielded("level_start", [&] {
    std::vector<Parameter> params;
    params.emplace_back("level_id", level_id);
    // The session timer was last started at the previous level end, at SDK start or after a long
    // absence, so this is the time spent before the level. It is read here because
    // BeginSessionTimer below starts it over.
    params.emplace_back("time", static_cast<int64_t>(FinishSessionTimer()));
    // The ad time is read without ending the timer; that happens after the event has been queued.
    params.emplace_back("ad_time", static_cast<int64_t>(AdInterrupterTimer().CurrentDuration()));
    if (!skin.empty()) params.emplace_back("skin", skin);
    if (!gameType.empty()) params.emplace_back("type", gameType);
    std::vector<VantrelEvent_String> actions;
    // Runs before the event is logged, so level_start already goes out with its own level id as
    // the user property.
    actions.emplace_back(level_id, DispatchOrder::BeforeLog, [](const std::string& v) { RaiseLevelIdUserProperety(v); });
    // Runs after, so level_start is still logged under the previous screen. Both actions wait in
    // the queue with their event, which keeps the properties in step with it when sending is
    // delayed.
    actions.emplace_back("game", DispatchOrder::AfterLog, [](const std::string& v) { SetScreenUserProperty(v); });
    Enqueue(std::make_shared<AnalyticsEvent>("level_start", std::move(params), std::move(actions)));
    DispatchEventsInQuque();

    // From here on the timers belong to the level: ad and session time both start over, for
    // level_end to report.
    AdInterrupterTimer().FinishTimerGetTime();
    BeginSessionTimer();
    auto& tool = FPS_MeasureTool();
    // A level that was left without a finish event still has its measurement running. It is
    // stopped and its figures dropped, so they do not mix with the new level's.
    if (tool.MeasurmentInProcess()) {
      tool.StopMeasurement();
      Log("===[FPS measurment was not over properly! Force stop previos measurment.]===", VantrelLogLevel::Debug,
          V_LogType::Warning);
    }
    if (measureFPS) tool.StartMeasurement(Instance());
  });
}

void VantrelIntegration::RaiseLevelFinishedEvent(const std::string& level_id, LevelFinishedResult result,
                                                 const std::string& reason, const std::string& enemy,
                                                 const std::string& gameType) {
  // Reached from the game's own flow: nothing here may throw into it.
  Shielded("level_end", [&] {
    std::vector<Parameter> params;
    params.emplace_back("level_id", level_id);
    params.emplace_back("result", std::string(platform::EnumName(result)));
    // Counted from level_start, which restarted the session timer, so this is the time in the
    // level without background time.
    params.emplace_back("time", static_cast<int64_t>(FinishSessionTimer()));
    params.emplace_back("ad_time", static_cast<int64_t>(AdInterrupterTimer().CurrentDuration()));
    if (!reason.empty()) params.emplace_back("reason", reason);
    if (!enemy.empty()) params.emplace_back("enemy", enemy);
    if (!gameType.empty()) params.emplace_back("type", gameType);
    // The figures exist only if the level was started with measureFPS; otherwise the three
    // parameters are left out rather than sent as zeros.
    if (FPS_MeasureTool().MeasurmentInProcess()) {
      const auto fps = FPS_MeasureTool().StopMeasurement();
      params.emplace_back("fps_avg", static_cast<int64_t>(fps.average));
      params.emplace_back("fps_perc_1", static_cast<int64_t>(fps.percentile1));
      params.emplace_back("fps_perc_5", static_cast<int64_t>(fps.percentile5));
    }
    std::vector<VantrelEvent_String> actions;
    // After logging, so level_end itself still counts for the screen the level was played on.
    actions.emplace_back("menu", DispatchOrder::AfterLog, [](const std::string& v) { SetScreenUserProperty(v); });
    Enqueue(std::make_shared<AnalyticsEvent>("level_end", std::move(params), std::move(actions)));
    DispatchEventsInQuque();

    BeginSessionTimer();
    AdInterrupterTimer().FinishTimerGetTime();
    // Comes last, so that a milestone event follows the level_end that caused it.
    LevelCountEvent();
  });
}

// Counts a finished level whatever its result, since the caller passes none on, and saves the
// statistics even when no milestone is reached.
void VantrelIntegration::LevelCountEvent() {
  auto& stats = ExternalData::StatsData();
  const int32_t old = stats.LevelCount();
  stats.CountNewLevel();
  const char* reached = old == 3 ? "opt_lvl_5" : old == 8 ? "opt_lvl_10" : old == 18 ? "opt_lvl_20" : nullptr;
  if (reached) {
    Enqueue(std::make_shared<AnalyticsEvent>(reached));
    DispatchEventsInQuque();
  }
  ExternalData::SaveStatsToFile();
}

void VantrelIntegration::CountAdEvent(bool interstitial) {
  auto& stats = ExternalData::StatsData();
  // The count before this ad. The comparisons below use it: with 9 interstitials stored, the
  // current one is the tenth and raises opt_int_10. They test for equality, so later ads do not
  // raise the same name again.
  const int32_t old = interstitial ? stats.InterCount() : stats.RewardCount();
  if (interstitial)
    stats.CountNewInter();
  else
    stats.CountNewReward();
  const char* reached = nullptr;
  if (interstitial)
    reached = old == 9 ? "opt_int_10" : old == 19 ? "opt_int_20" : old == 39 ? "opt_int_40" : nullptr;
  else
    reached = old == 1 ? "opt_rew_2" : old == 4 ? "opt_rew_5" : old == 9 ? "opt_rew_10" : nullptr;
  if (reached) {
    Enqueue(std::make_shared<AnalyticsEvent>(reached));
    DispatchEventsInQuque();
  }
  ExternalData::SaveStatsToFile();
}

// ---- the queue -----------------------------------------------------------------------------------------

void VantrelIntegration::Enqueue(std::shared_ptr<AnalyticsEvent> e) { m_analyticsEventQueue.push_back(std::move(e)); }

// Sends the queue oldest first. It is called after each enqueue and once at SDK start; before that
// start it returns early and the events stay queued in order.
void VantrelIntegration::DispatchEventsInQuque() {
  Log("===[In queue: " + std::to_string(m_analyticsEventQueue.size()) + " events]===", VantrelLogLevel::Debug);
  if (!m_sdkInitializedFinished) {
    Log("===[Events dispatch delayed: the analytics SDK has not finished starting]===", VantrelLogLevel::Debug,
        V_LogType::Warning);
    return;
  }
  auto& analytics = Analytics();
  while (!m_analyticsEventQueue.empty()) {
    // Taken off before it is dispatched. An event that throws is therefore not retried, and an
    // action that calls this method again finds only the events behind it.
    auto e = std::move(m_analyticsEventQueue.front());
    m_analyticsEventQueue.pop_front();
    if (!e) {
      Log("======[EVENT IS NULL! SKIPPING TO NEXT!]======", VantrelLogLevel::Debug, V_LogType::Warning);
      continue;
    }
    Log("======[DISPATCHING EVENT: " + e->m_eventName + "]======", VantrelLogLevel::Debug);
    // Shielded one by one, so a failing event is logged and the loop goes on to the next.
    Shielded(e->m_eventName.c_str(), [&] { e->Dispatch(analytics); });
  }
}

// ---- start-up ------------------------------------------------------------------------------------------

std::vector<VantrelIntegration::Parameter> VantrelIntegration::GenerateInitParameterArray() {
  std::vector<Parameter> params;
  // Read once, so the device facts and the user id below follow the same answer.
  const bool declined = ExternalData::IsConsentDeclined();
  // A declined answer sends no device facts and no user id.
  if (!declined) {
    const auto device = Vantrel::Internal::CurrentDeviceFacts();
    params.emplace_back("GPU", device.graphicsDeviceName);
    params.emplace_back("CPU", device.processorType);
    params.emplace_back("RAM", static_cast<int64_t>(device.systemMemorySize));
    params.emplace_back("screen_res_x", static_cast<int64_t>(device.screenWidth));
    params.emplace_back("screen_res_y", static_cast<int64_t>(device.screenHeight));
  }
  params.emplace_back("vantrel_sdk_ver", Vantrel::Settings::VantrelGeneralSettings::SdkVersion());
  const auto* settings = Vantrel::Settings::VantrelSettings::Instance();
  // Without attribution settings the event reports the production environment.
  const int environment = settings && settings->AttributionSettings()
                              ? settings->AttributionSettings()->m_attributionEnviroment
                              : static_cast<int>(platform::sdk::AttributionEnvironment::Production);
  params.emplace_back("attribution_environment", std::string(platform::sdk::AttributionEnvironmentName(environment)));
  if (!declined) params.emplace_back("user_id", ExternalData::AnonUserData().UUID());
  return params;
}

// Logs directly instead of through the queue, so it must run after the analytics SDK has started.
// SdkInitilizeComplete calls it before the queue is sent, which puts Init ahead of the waiting
// events.
void VantrelIntegration::RaiseInitEvent() {
  if (!ExternalData::IsFirstLaunch()) return;
  // Stored and saved before the event is logged, so the mark is on disk even if the app ends
  // during the call below.
  platform::PrefStore::Main().SetInt("InitSended", 1);
  platform::PrefStore::Main().Save();
  std::vector<platform::sdk::AnalyticsParameter> converted;
  for (const auto& p : GenerateInitParameterArray())
    if (auto c = p.ConvertToAnalyticsParameter()) converted.push_back(std::move(*c));
  Analytics().LogEvent("Init", converted);
  SetFirstTimeOpenUserProperty();
  platform::LogInfo("Vantrel: Init event logged");
}

void VantrelIntegration::SdkInitilizeComplete() {
  // Must be set before the dispatch at the end, which would otherwise return with the queue
  // untouched.
  m_sdkInitializedFinished = true;
  RaiseInitEvent();
  // The screen is set before the queue goes out, so waiting events start from "menu" until one of
  // their own actions changes it.
  SetScreenUserProperty("menu");
  BackGroundTimer().ResetTimer();
  AdInterrupterTimer().ResetTimer();
  BeginSessionTimer();
  DispatchEventsInQuque();
  // Start-up is handled once per component; another raise of the event would reset the running
  // timers.
  VantrelLauncher::m_OnVantrelInitialized.Unsubscribe<&VantrelIntegration::SdkInitilizeComplete>(this);
}

// An empty group or a test number of 0 means none and is passed as nullopt; a test number of 3 is
// sent as "3". The launcher raises this before its initialized event, so both properties are set
// before Init and the queue go out.
void VantrelIntegration::OnRecivedRemoteConfig(const std::string& ab_group, int ab_test) {
  auto& analytics = Analytics();
  analytics.SetUserProperty("ab_group", ab_group.empty() ? std::nullopt : std::optional<std::string>(ab_group));
  analytics.SetUserProperty("ab_test", ab_test == 0 ? std::nullopt : std::optional<std::string>(std::to_string(ab_test)));
}

// ---- ads (the game shows none) ----------------------------------------------------------------------------

void VantrelIntegration::OnAdClosed(const std::string&, const AdInfo&) { m_OnAdClosed.Invoke(); }
// An ad that fails to display counts as closed, so whoever waits for the closing goes on and the
// ad timer is paused.
void VantrelIntegration::OnAdDisplayFailed(const std::string&, const AdError&, const AdInfo&) { m_OnAdClosed.Invoke(); }
void VantrelIntegration::InterWatchCountEvent(const std::string&, const AdInfo&) { CountAdEvent(true); }
void VantrelIntegration::RewardWatchCountEvent(const std::string&, const AdInfo&) { CountAdEvent(false); }

void VantrelIntegration::RaiseAdWatchedEvent(const std::string& adUnitId, const platform::sdk::AdReward& reward,
                                             const AdInfo& info) {
  std::vector<Parameter> params;
  params.emplace_back("ad_type", "rewarded");
  params.emplace_back("placement", info.placement);
  params.emplace_back("ad_unit", adUnitId);
  // Sent as the enumerator's number, so `other` arrives as "16". Adding a value in front of it in
  // AdRewardType would shift the numbers that are reported.
  params.emplace_back("reward_type", std::to_string(static_cast<int>(m_currentRewardType)));
  params.emplace_back("reward_amount", static_cast<int64_t>(reward.amount));
  Enqueue(std::make_shared<AnalyticsEvent>("ad_watched", std::move(params)));
  DispatchEventsInQuque();
}

void VantrelIntegration::RaiseAdRevenueEvent(const std::string& adUnitId, const AdInfo& info) {
  std::vector<Parameter> params;
  params.emplace_back("ad_unit", adUnitId);
  params.emplace_back("network", info.networkName);
  params.emplace_back("placement", info.placement);
  // Stays a double all the way to the SDK; the currency next to it is a fixed text and is not
  // taken from the ad's data.
  params.emplace_back("value", info.revenue);
  params.emplace_back("currency", "USD");
  Enqueue(std::make_shared<AnalyticsEvent>("ad_revenue", std::move(params)));
  DispatchEventsInQuque();
}

CONVOY_COMPONENT(VantrelIntegration);
