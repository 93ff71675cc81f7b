/*
 * Answers ad requests without showing an ad: a show request logs at most one line and reports
 * success on the caller's stack, before it returns. The enabled flag changes only what is logged,
 * not the result.
 */
#include "publisher/ads_module.h"

#include "platform/platform.h"
#include "platform/services/device_info.h"

namespace game {

void AdsModule::Initialize() {
  _adsIsEnable = true;
  LoadBanner();
}

void AdsModule::LoadBanner() { platform::LogInfo(_adsIsEnable ? "Show banner" : "Hide banner"); }

void AdsModule::ShowReward(const AdCallback& callback, const std::string& /*adPlacement*/, int amount) {
  if (_adsIsEnable) platform::LogInfo("Show Reward");
  // Calling an empty std::function would throw, so a missing callback is skipped.
  if (callback) callback("success", "", amount);
}

void AdsModule::ShowInterstitial(const AdCallback& callback, const std::string& /*adPlacement*/) {
  if (_adsIsEnable) platform::LogInfo("Show Interstitial");
  if (callback) callback("success", "", 0);
}

bool AdsModule::NetworkIsEnable() const {
  return platform::DeviceInfo::InternetReachability() != platform::NetworkReachability::NotReachable;
}

}  // namespace game
