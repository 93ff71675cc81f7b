// Lets other code subscribe to the SDK's start-up and ad events without touching its internals. The
// component sits on "VantrelCallbacks", made by the launcher and kept across scene loads; each event
// here is the SDK's own event, so subscribing and unsubscribing go straight to it.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/services/ad_mediation.h"
#include "publisher/initializers.h"
#include "publisher/vantrel_launcher.h"

class VantrelCallbacks : public platform::Component {
 public:
  // The one instance; reading it while there is none creates it.
  static VantrelCallbacks* Instance();
  static void CreateInstance();
  void OnDestroy() override;

  static platform::Event<>& OnVantrelInitialized() { return Vantrel::Internal::VantrelLauncher::m_OnVantrelInitialized; }
  static platform::Event<const std::string&, int>& OnRemoteConfigRecived() {
    return Vantrel::Internal::VantrelLauncher::m_OnRemoteConfigRecived;
  }
  static platform::Event<const platform::sdk::SdkConfiguration&>& OnMediationInitialized() {
    return Vantrel::Internal::MediationInitializer::m_OnMediationInitilized;
  }

  using M = Vantrel::Internal::MediationInitializer;
  struct Interstitial {
    static auto& OnAdClickedEvent() { return M::m_interstitial.clicked; }
    static auto& OnAdDisplayedEvent() { return M::m_interstitial.displayed; }
    static auto& OnAdDisplayFailedEvent() { return M::m_interstitial.displayFailed; }
    static auto& OnAdHiddenEvent() { return M::m_interstitial.hidden; }
    static auto& OnAdLoadedEvent() { return M::m_interstitial.loaded; }
    static auto& OnAdLoadFailedEvent() { return M::m_interstitial.loadFailed; }
  };
  struct Rewarded {
    static auto& OnAdClickedEvent() { return M::m_rewarded.clicked; }
    static auto& OnAdDisplayedEvent() { return M::m_rewarded.displayed; }
    static auto& OnAdDisplayFailedEvent() { return M::m_rewarded.displayFailed; }
    static auto& OnAdHiddenEvent() { return M::m_rewarded.hidden; }
    static auto& OnAdLoadedEvent() { return M::m_rewarded.loaded; }
    static auto& OnAdLoadFailedEvent() { return M::m_rewarded.loadFailed; }
    static auto& OnAdReceivedRewardEvent() { return M::m_rewarded.receivedReward; }
  };
  struct Banner {
    static auto& OnAdClickedEvent() { return M::m_banner.clicked; }
    static auto& OnAdCollapsedEvent() { return M::m_banner.collapsed; }
    static auto& OnAdExpandedEvent() { return M::m_banner.expanded; }
    static auto& OnAdLoadedEvent() { return M::m_banner.loaded; }
    static auto& OnAdLoadFailedEvent() { return M::m_banner.loadFailed; }
  };
  struct MREC {
    static auto& OnAdClickedEvent() { return M::m_mrec.clicked; }
    static auto& OnAdCollapsedEvent() { return M::m_mrec.collapsed; }
    static auto& OnAdExpandedEvent() { return M::m_mrec.expanded; }
    static auto& OnAdLoadedEvent() { return M::m_mrec.loaded; }
    static auto& OnAdLoadFailedEvent() { return M::m_mrec.loadFailed; }
  };

 private:
  static inline platform::Ref<VantrelCallbacks> instance;
};
