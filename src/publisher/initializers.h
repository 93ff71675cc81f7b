// One initializer per outside SDK of the start-up sequence. Each `Initilize` is an awaitable task that
// resumes on the main thread; a failing one ends the sequence.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "platform/services/ad_mediation.h"
#include "publisher/vantrel_settings.h"

namespace Vantrel::Internal {

// Ends the start-up sequence after its reason was logged (no second report).
class InitAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class T = void>
class IInitilizable {
 public:
  virtual ~IInitilizable() = default;
  virtual platform::Task<T> Initilize(std::string uuid) = 0;
};

// Ad mediation: starts the SDK with its key and the user id and waits for its configuration, then
// sets up the ad formats the settings ask for.
class MediationInitializer final : public IInitilizable<platform::sdk::SdkConfiguration>,
                                   public std::enable_shared_from_this<MediationInitializer> {
 public:
  ~MediationInitializer() override;
  platform::Task<platform::sdk::SdkConfiguration> Initilize(std::string uuid) override;

  bool IsInitialized() const { return m_isInitialized; }
  int interstitialRetryAttempt = 0;
  int rewardedRetryAttempt = 0;

  static inline platform::Event<const platform::sdk::SdkConfiguration&> m_OnMediationInitilized;
  // The ad notifications, re-raised for the SDK's own listeners (VantrelCallbacks, VantrelIntegration).
  static inline platform::sdk::AdFormatEvents m_interstitial, m_rewarded, m_banner, m_mrec;

  // Milliseconds before the next load after `attempt` failed loads: 2 s, 4 s ... 64 s.
  static double RetryDelayMs(int attempt);

 private:
  static platform::Task<platform::sdk::SdkConfiguration> Run(std::shared_ptr<MediationInitializer> self,
                                                             std::string uuid);
  void OnSdkInitialized(const platform::sdk::SdkConfiguration& config);
  void SetUpFullscreen(bool interstitial);
  void SetUpBanner();
  void SetUpMRec();
  void SubscribeFormat(platform::sdk::AdFormatEvents& sdk, platform::sdk::AdFormatEvents& ours, bool retries,
                       int* retryCount, const char* label);
  // Loads the next interstitial or rewarded ad.
  void RetryLoad(bool interstitial, const std::string& unit);
  void Unsubscribe();

  bool m_isInitialized = false;
  std::optional<platform::sdk::SdkConfiguration> m_configuration;
  std::vector<std::function<void()>> unsubscribe_;
  platform::SubscriptionBag retries_;
};

// Analytics and crash reporting: the dependency check, then the user ids and the collection switch on
// a worker thread, then the device identifier as a user property.
class AnalyticsBackendInitializer final : public IInitilizable<> {
 public:
  platform::Task<void> Initilize(std::string uuid) override;
};

class RemoteConfigInitializer final : public IInitilizable<RemoteConfigInitResult> {
 public:
  platform::Task<RemoteConfigInitResult> Initilize(std::string uuid) override;
};

// Attribution: the session's user id, the configuration from the settings, and ad revenue once the
// ad-mediation SDK has started.
class AttributionInitializer final : public IInitilizable<> {
 public:
  AttributionInitializer();
  ~AttributionInitializer() override;
  platform::Task<void> Initilize(std::string uuid) override;
  void OnRevenuePaidEvent(const std::string& adUnitId, const platform::sdk::AdInfo& info);

 private:
  void OnMediationStarted(const platform::sdk::SdkConfiguration& config);
  void UnsubscribeRevenue();
  std::string m_uuid;
  bool revenue_subscribed_ = false;
};

}  // namespace Vantrel::Internal
