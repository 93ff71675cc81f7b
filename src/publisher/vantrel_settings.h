// The publisher SDK's settings: one asset at "VantrelSettings" that refers to its general, ad-mediation
// and attribution parts. The keys and tokens in the bundled assets are placeholders; they are handed
// only to the SDKs that need them and never written to the log or the trace.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "publisher/vantrel_logger.h"

namespace Vantrel::GRDP {
class GDPR_screen_handler;
}

// A consent screen: the template that shows it.
class GDPR_presetObject : public platform::DataAsset {
 public:
  static void Fields(platform::FieldTable& t);
  const platform::Prefab<Vantrel::GRDP::GDPR_screen_handler>& RelativeTemplate() const { return m_template; }

  platform::Prefab<Vantrel::GRDP::GDPR_screen_handler> m_template;
};

namespace Vantrel::Internal {
// What remote configuration delivered: the A/B group and test.
class RemoteConfigInitResult {
 public:
  RemoteConfigInitResult() = default;
  RemoteConfigInitResult(std::string group, int test) : m_ab_group(std::move(group)), m_ab_test(test) {}
  const std::string& AB_group() const { return m_ab_group; }
  int AB_test() const { return m_ab_test; }

 private:
  std::string m_ab_group;
  int m_ab_test = 0;
};
}  // namespace Vantrel::Internal

namespace Vantrel::Settings {

class VantrelGeneralSettings : public platform::DataAsset {
 public:
  static constexpr VantrelLogLevel kDefaultLogLevel = VantrelLogLevel::Debug;
  static void Fields(platform::FieldTable& t);

  static const std::string& SdkVersion() { return m_sdkVersion; }
  bool StartSdkManually() const { return m_startSdkManually; }
  float FPSmeasueIntervals() const { return m_fpsMeasureIntervals; }
  bool DebugFpsMeasurment() const { return m_debugFpsMeasurment; }
  VantrelLogLevel VantrelEventsLogLevel() const { return m_vantrelEventsLogLevel; }
  bool EnableGDPR_Screen() const { return m_enableGDPR_screen; }
  bool OverrigeGDPR_Region() const { return m_overrideGDPR_region; }
  bool PauseGameOnGDPR() const { return m_pauseGameOnGDPR; }
  // Empty, it becomes the default preset.
  GDPR_presetObject* ActiveGDPR_Preset();
  GDPR_presetObject* DefaultGDPR_Preset() const { return m_defaultGDPR_Preset; }
  bool UseSocialSdk() const { return m_useSocialSdk; }
  const std::vector<std::string>& DefaultAdRewardTypes() const { return m_defaultArRewardTypes; }
  const std::string& AB_Group() const { return m_AB_group; }
  int AB_Test() const { return m_AB_test; }
  bool EnableEngameConsole() const { return m_enableIngameConsole; }

  void UpdateRemoteConfigVariables(const Vantrel::Internal::RemoteConfigInitResult& result);
  void SaveChanges() {}

  static inline const std::string m_sdkVersion = "1.1.2f1";
  bool m_startSdkManually = false;
  float m_fpsMeasureIntervals = 1.0f;
  bool m_debugFpsMeasurment = false;
  VantrelLogLevel m_vantrelEventsLogLevel = kDefaultLogLevel;
  bool m_enableGDPR_screen = true;
  bool m_overrideGDPR_region = false;
  bool m_pauseGameOnGDPR = true;
  GDPR_presetObject* m_activeGDPR_Preset = nullptr;
  GDPR_presetObject* m_defaultGDPR_Preset = nullptr;
  bool m_useSocialSdk = false;
  // Not stored in the asset: always these.
  std::vector<std::string> m_defaultArRewardTypes = {
      "revive",       "multiply",       "skin",          "skin_1",        "skin_2",
      "skin_3",       "coins_1",        "coins_2",       "coins_3",       "bonus_level",
      "upgrade_attack", "upgrade_def",  "upgrade_speed", "upgrade_spawn", "upgrade_hp",
      "upgrade_income", "other",        "win_screen_coinsx2", "lab_upgrade", "win_screen_getSkin",
      "daily_claimx3", "daily_restore", "daily",         "milestone"};
  std::string m_AB_group;
  int m_AB_test = 0;
  bool m_enableIngameConsole = false;
};

class VantrelMediationSettings : public platform::DataAsset {
 public:
  static void Fields(platform::FieldTable& t);

  const std::string& MediationSdkKey() const { return m_mediationSdkKey; }
  bool ShowMediationDebuggerOnLoad() const { return m_showMediationDebuggerOnStart; }
  // The running platform's unit ids: the _IOS ones on an iPhone, the _ANDROID ones elsewhere.
  const std::string& InterstitialAdUnitID() const;
  const std::string& RewardedAdUnitID() const;
  const std::string& MRECAdUnitID() const;
  const std::string& BannerAdUnitID() const;
  static bool RunningOnIPhone();
  static void SetRunningOnIPhone(bool on);  // tests

  std::string m_mediationSdkKey;
  bool m_enableVerboseLogging = false;
  bool m_showMediationDebuggerOnStart = false;
  bool m_useInterstitialAd = false;
  std::string m_interstitialAdUnitId_IOS, m_interstitialAdUnitId_ANDROID;
  bool m_useRewardedAd = false;
  std::string m_rewardedAdUnitId_IOS, m_rewardedAdUnitId_ANDROID;
  bool m_useMRECAd = false;
  std::string m_MRECAdUnitId_IOS, m_MRECAdUnitId_ANDROID;
  int m_mrecPosition = 3;  // centred
  bool m_useBannerAd = false;
  std::string m_bannerAdUnitId_IOS, m_bannerAdUnitId_ANDROID;
  bool m_useAdaptiveBanner = false;
  int m_bannerPosition = 7;  // bottom centre
  platform::Color m_bannerBackgroundColor{0, 0, 0, 1};
};

class VantrelAttributionSettings : public platform::DataAsset {
 public:
  static void Fields(platform::FieldTable& t);
  void SaveChanges() {}
  bool AttributionEventBufferingEnabled() const { return m_attributionEvenBufferingEnabled; }

  bool m_useAttribution = false;
  std::string m_attributionAppToken = "{Your App Token}";
  int m_attributionLogLevel = 3;
  int m_attributionEnviroment = 1;  // production
  bool m_attributionSendInBackground = false;
  bool m_attributionEvenBufferingEnabled = false;
  bool m_attributionLaunchDeferredDeeplink = true;
};

class VantrelSettings : public platform::DataAsset {
 public:
  static constexpr const char* kResourcePath = "VantrelSettings";
  static void Fields(platform::FieldTable& t);

  // The asset at "VantrelSettings", cached after the first successful load; nullptr while there is
  // none (each read tries again).
  static VantrelSettings* Instance();

  VantrelMediationSettings* MediationSettings() const { return m_mediationSettings; }
  VantrelGeneralSettings* GeneralSettings() const { return m_generalSettings; }
  VantrelAttributionSettings* AttributionSettings() const { return m_attributionSettings; }
  void SetMediationSettings(VantrelMediationSettings* s) { m_mediationSettings = s; }
  void SetGeneralSettings(VantrelGeneralSettings* s) { m_generalSettings = s; }
  void SetAttributionSettings(VantrelAttributionSettings* s) { m_attributionSettings = s; }

  VantrelMediationSettings* m_mediationSettings = nullptr;
  VantrelGeneralSettings* m_generalSettings = nullptr;
  VantrelAttributionSettings* m_attributionSettings = nullptr;
};

}  // namespace Vantrel::Settings
