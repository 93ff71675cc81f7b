// The SDK's analytics facade: game moments become named events with typed parameters, held in a queue
// until the SDK has started; session, ad and background timers feed the events' times; a frame-rate
// measurement runs while a level is played; "Init" goes out once per installation. The component sits
// on "VantrelMethods", which the launcher creates and keeps across scene loads.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/services/ad_mediation.h"
#include "publisher/fps_measure_tool.h"
#include "publisher/vantrel_events.h"
#include "publisher/vantrel_timer.h"

enum class LevelFinishedResult { win = 0, lose = 1, manual_restart = 2 };
CONVOY_ENUM_NAMES(LevelFinishedResult, "win", "lose", "manual_restart");

enum class AdRewardType {
  revive, multiply, skin, skin_1, skin_2, skin_3, coins_1, coins_2, coins_3, bonus_level, upgrade_attack,
  upgrade_def, upgrade_speed, upgrade_spawn, upgrade_hp, upgrade_income, other, win_screen_coinsx2,
  lab_upgrade, win_screen_getSkin, daily_claimx3, daily_restore, daily, milestone,
};

class VantrelIntegration : public platform::Component {
 public:
  using Parameter = Vantrel::Internal::Events::VantrelEventParameter;
  using AnalyticsEvent = Vantrel::Internal::Events::VantrelAnalicsEvent;
  using Timer = Vantrel::Internal::Time::Timer;

  static constexpr int timeUntilTimerReset = 300;  // seconds in the background that start a new session

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override { UpdateTimersStateOnPause(paused); }

  static void CreateInstance();
  static VantrelIntegration* Instance();

  // The two operations the game calls.
  static void RaiseLevelStartEvent(const std::string& level_id, bool measureFPS, const std::string& skin,
                                   const std::string& gameType);
  static void RaiseLevelFinishedEvent(const std::string& level_id, LevelFinishedResult result,
                                      const std::string& reason, const std::string& enemy,
                                      const std::string& gameType);

  static void DispatchEventsInQuque();
  static void LevelCountEvent();
  static void RaiseInitEvent();
  static std::vector<Parameter> GenerateInitParameterArray();
  static void RaiseLevelIdUserProperety(const std::string& levelId);
  static void SetScreenUserProperty(const std::string& gameScreen);
  static void SetFirstTimeOpenUserProperty();
  static void BeginSessionTimer();
  static int32_t FinishSessionTimer();
  static void UpdateTimersStateOnPause(bool pauseState);

  static Vantrel::Internal::FPS_MeasureTool& FPS_MeasureTool();
  static Timer& AdInterrupterTimer();
  static Timer& SessionTimer();
  static Timer& BackGroundTimer();
  static AdRewardType CurrentAdRewardType() { return m_currentRewardType; }
  static bool SdkInitializedFinished() { return m_sdkInitializedFinished; }
  static size_t QueuedEventCount() { return m_analyticsEventQueue.size(); }
  static platform::Event<>& OnAdOpen() { return m_OnAdOpen; }
  static platform::Event<>& OnAdClosedEvent() { return m_OnAdClosed; }

  // Handlers.
  void SdkInitilizeComplete();
  void OnRecivedRemoteConfig(const std::string& ab_group, int ab_test);
  void OnAdClosed(const std::string& adUnitId, const platform::sdk::AdInfo& info);
  void OnAdDisplayFailed(const std::string& adUnitId, const platform::sdk::AdError& error,
                         const platform::sdk::AdInfo& info);
  void InterWatchCountEvent(const std::string& adUnitId, const platform::sdk::AdInfo& info);
  void RewardWatchCountEvent(const std::string& adUnitId, const platform::sdk::AdInfo& info);
  void RaiseAdWatchedEvent(const std::string& adUnitId, const platform::sdk::AdReward& reward,
                           const platform::sdk::AdInfo& info);
  void RaiseAdRevenueEvent(const std::string& adUnitId, const platform::sdk::AdInfo& info);

  // Forgets the queue, the timers and the started flag (tests: a new launch in the same process).
  static void Reset();

 private:
  static void Enqueue(std::shared_ptr<AnalyticsEvent> e);
  static void CountAdEvent(bool interstitial);
  static platform::sdk::IAppAnalytics& Analytics();
  void Wire(bool subscribe);

  static inline platform::Ref<VantrelIntegration> m_instance;
  static inline bool m_sdkInitializedFinished = false;
  static inline AdRewardType m_currentRewardType = AdRewardType::other;
  static inline std::deque<std::shared_ptr<AnalyticsEvent>> m_analyticsEventQueue;
  static inline std::unique_ptr<Vantrel::Internal::FPS_MeasureTool> m_measureTool;
  static inline platform::Event<> m_OnAdOpen;
  static inline platform::Event<> m_OnAdClosed;
  static inline std::unique_ptr<Timer> m_adInterruptionTimer;
  static inline std::unique_ptr<Timer> m_sessionTimer;
  static inline std::unique_ptr<Timer> m_backGroundTimer;
  bool subscribed_ = false;
};
