// Starts the publisher services SDK. The launcher sits in the start scene, keeps itself across scene
// loads and, when it wakes, runs one awaited chain on the main thread: ad mediation, consent where it
// applies, analytics (one step on a worker thread), remote configuration, attribution, social network,
// ad network; then the started event (which releases the queued analytics events) and the save of the
// user record. A failing step ends the chain with the error in the log; nothing after it runs.
//
// A declined consent answer (now or stored) leaves out everything that sends the user id or device
// identifiers: the analytics ids, attribution and the social network, and switches analytics
// collection off; remote configuration, the ad network, the started event and the save still run. While the consent screen
// is up the game's time scale is 0; every way out of the question gives back the scale it had.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "publisher/consent_value.h"
#include "publisher/initializers.h"

namespace Vantrel::Internal {

class VantrelLauncher : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t) { t.Add("m_consoleTemplate", &VantrelLauncher::m_consoleTemplate); }

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

  static VantrelLauncher* Instance() { return instance.Get(); }

  Vantrel::Internal::AnalyticsBackendInitializer& AnalyticsBackendInitializer();
  Vantrel::Internal::RemoteConfigInitializer& RemoteConfigInit();
  Vantrel::Internal::MediationInitializer& MediationIntegration();
  Vantrel::Internal::AttributionInitializer& AttributionInitializer();

  // The user record's id (loading the record first if none is loaded).
  std::string UUID() const;
  bool IsFirstLaunch() const;

  // Manual start for hosts whose settings ask for one.
  void StartSDK();
  void StartSDK(const std::string& uuid);

  platform::Task<void> ManualSDKStart(std::string uuid);
  platform::Task<void> AutoSDKStart();
  platform::Task<void> InitSequnce(std::string uuid);
  platform::Task<void> InitAnalitics(std::string uuid);
  platform::Task<Vantrel::GRDP::ConsentValue> GDRP_ConsentDialogue();
  void InitiDebugConsole();
  void InitSocialSDK();
  void InitAdNetwork();
  // False (and this launcher's object destroyed) when another launcher is the instance already.
  bool CreateInstance();

  bool InitSequenceComplete() const { return m_initSequenceComplete; }
  // The running start, for tests: done once the chain has ended (completed or failed).
  const platform::Task<void>& StartTask() const { return m_startTask; }

  static inline platform::Event<> m_OnVantrelInitialized;
  static inline platform::Event<const std::string&, int> m_OnRemoteConfigRecived;

  platform::Prefab<platform::GameObject> m_consoleTemplate;

  // Forgets the instance and the events' listeners (tests: a new launch in the same process).
  static void Reset();

 private:
  // Runs a start and reports how it ended.
  platform::Task<void> Guarded(platform::Task<void> start);
  void LogStartResult();

  static inline platform::Ref<VantrelLauncher> instance;
  std::shared_ptr<Vantrel::Internal::AnalyticsBackendInitializer> analyticsBackendInit;
  std::shared_ptr<Vantrel::Internal::RemoteConfigInitializer> remoteConfigInit;
  std::shared_ptr<Vantrel::Internal::MediationInitializer> mediationIntegration;
  std::shared_ptr<Vantrel::Internal::AttributionInitializer> attributionInitializer;
  bool m_initSequenceComplete = false;
  platform::Task<void> m_startTask;
};

// Starts the SDK by hand on the running launcher.
class VantrelManualStart {
 public:
  static void StartSDK();
  static void StartSDK(const std::string& uuid);
};

}  // namespace Vantrel::Internal
