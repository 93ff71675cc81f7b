// Ad mediation: starts with an SDK key and a user id, reports its configuration (with the consent
// dialog state) when it has initialised, and loads ads of four formats. The stand-in initialises a few
// frames after it is asked to and loads every ad successfully unless the configuration says otherwise.
#pragma once

#include <array>
#include <string>

#include "platform/core/math.h"
#include "platform/reactive/event.h"

namespace platform::sdk {

// Whether the consent question applies to this user.
enum class ConsentDialogState { Unknown = 0, Applies = 1, DoesNotApply = 2 };
const char* ConsentDialogStateName(ConsentDialogState s);

struct SdkConfiguration {
  ConsentDialogState consentDialogState = ConsentDialogState::Unknown;
  std::string countryCode;
};

struct AdInfo {
  std::string adUnitIdentifier;
  std::string networkName;
  std::string placement;
  double revenue = 0;
};

struct AdError {
  int code = 0;
  std::string message;
};

struct AdReward {
  std::string label;
  int amount = 0;
};

// The notifications of one ad format; formats without an event never raise it.
struct AdFormatEvents {
  Event<const std::string&, const AdInfo&> loaded;
  Event<const std::string&, const AdError&> loadFailed;
  Event<const std::string&, const AdInfo&> displayed;
  Event<const std::string&, const AdError&, const AdInfo&> displayFailed;
  Event<const std::string&, const AdInfo&> clicked;
  Event<const std::string&, const AdInfo&> hidden;  // interstitial hidden, rewarded closed
  Event<const std::string&, const AdReward&, const AdInfo&> receivedReward;
  Event<const std::string&, const AdInfo&> revenuePaid;
  Event<const std::string&, const AdInfo&> collapsed;
  Event<const std::string&, const AdInfo&> expanded;
};

class IAdMediation {
 public:
  virtual ~IAdMediation() = default;
  virtual void SetSdkKey(const std::string& key) = 0;
  virtual void SetUserId(const std::string& userId) = 0;
  virtual void InitializeSdk() = 0;
  virtual bool IsInitialized() const = 0;
  virtual void SetHasUserConsent(bool consent) = 0;
  virtual void ShowMediationDebugger() = 0;

  virtual void LoadInterstitial(const std::string& adUnitId) = 0;
  virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
  virtual void CreateBanner(const std::string& adUnitId, int position) = 0;
  virtual void SetBannerExtraParameter(const std::string& adUnitId, const std::string& key, const std::string& value) = 0;
  virtual void SetBannerBackgroundColor(const std::string& adUnitId, const Color& color) = 0;
  virtual void CreateMRec(const std::string& adUnitId, int position) = 0;

  Event<const SdkConfiguration&> sdkInitialized;
  AdFormatEvents interstitial, rewarded, banner, mrec;
  std::array<AdFormatEvents*, 4> Formats() { return {&interstitial, &rewarded, &banner, &mrec}; }
};

}  // namespace platform::sdk
