/*
 * Binds the settings assets' members to named fields and answers the questions that need more than
 * a plain read. Callers start at VantrelSettings::Instance(), which loads the root asset on
 * demand, and follow its pointers to the general, mediation and attribution parts. Ad unit ids are
 * chosen on each call by one process-wide platform flag, while the consent preset and the A/B
 * values are written back into the loaded general settings and so are shared by all who read them.
 */
#include "publisher/vantrel_settings.h"

#include "publisher/gdpr_screen_handler.h"

void GDPR_presetObject::Fields(platform::FieldTable& t) { t.Add("m_template", &GDPR_presetObject::m_template); }
CONVOY_ASSET(GDPR_presetObject);

namespace Vantrel::Settings {

namespace {
bool g_running_on_iphone = false;
}

// The A/B group, the A/B test and the reward types have no entry here. They keep their initial
// values from the class until code changes them, as UpdateRemoteConfigVariables does for the first
// two.
void VantrelGeneralSettings::Fields(platform::FieldTable& t) {
  using S = VantrelGeneralSettings;
  // Each quoted name is the table's key for its member, so the odd spellings count: changing a
  // string is a change to the data's field name, not a tidy-up.
  t.Add("m_startSdkManually", &S::m_startSdkManually)
      .Add("m_fpsMeasureIntervals", &S::m_fpsMeasureIntervals)
      .Add("m_debugFpsMeasurment", &S::m_debugFpsMeasurment)
      .Add("m_vantrelEventsLogLevel", &S::m_vantrelEventsLogLevel)
      .Add("m_enableGDPR_screen", &S::m_enableGDPR_screen)
      .Add("m_overrideGDPR_region", &S::m_overrideGDPR_region)
      .Add("m_pauseGameOnGDPR", &S::m_pauseGameOnGDPR)
      .Add("m_activeGDPR_Preset", &S::m_activeGDPR_Preset)
      .Add("m_defaultGDPR_Preset", &S::m_defaultGDPR_Preset)
      .Add("m_useSocialSdk", &S::m_useSocialSdk)
      .Add("m_enableIngameConsole", &S::m_enableIngameConsole);
}

GDPR_presetObject* VantrelGeneralSettings::ActiveGDPR_Preset() {
  // The fallback is stored, not just returned: after the first call a later change of the default
  // preset no longer shows here. With both empty the result is still null, so callers must check
  // it.
  if (!m_activeGDPR_Preset) m_activeGDPR_Preset = m_defaultGDPR_Preset;
  return m_activeGDPR_Preset;
}

void VantrelGeneralSettings::UpdateRemoteConfigVariables(const Vantrel::Internal::RemoteConfigInitResult& result) {
  // Both values are replaced together. A default-constructed result therefore clears the group to
  // an empty string and the test to 0.
  m_AB_group = result.AB_group();
  m_AB_test = result.AB_test();
}

void VantrelMediationSettings::Fields(platform::FieldTable& t) {
  using S = VantrelMediationSettings;
  t.Add("m_mediationSdkKey", &S::m_mediationSdkKey)
      .Add("m_enableVerboseLogging", &S::m_enableVerboseLogging)
      .Add("m_showMediationDebuggerOnStart", &S::m_showMediationDebuggerOnStart)
      .Add("m_useInterstitialAd", &S::m_useInterstitialAd)
      .Add("m_interstitialAdUnitId_IOS", &S::m_interstitialAdUnitId_IOS)
      .Add("m_interstitialAdUnitId_ANDROID", &S::m_interstitialAdUnitId_ANDROID)
      .Add("m_useRewardedAd", &S::m_useRewardedAd)
      .Add("m_rewardedAdUnitId_IOS", &S::m_rewardedAdUnitId_IOS)
      .Add("m_rewardedAdUnitId_ANDROID", &S::m_rewardedAdUnitId_ANDROID)
      .Add("m_useMRECAd", &S::m_useMRECAd)
      .Add("m_MRECAdUnitId_IOS", &S::m_MRECAdUnitId_IOS)
      .Add("m_MRECAdUnitId_ANDROID", &S::m_MRECAdUnitId_ANDROID)
      .Add("m_mrecPosition", &S::m_mrecPosition)
      .Add("m_useBannerAd", &S::m_useBannerAd)
      .Add("m_bannerAdUnitId_IOS", &S::m_bannerAdUnitId_IOS)
      .Add("m_bannerAdUnitId_ANDROID", &S::m_bannerAdUnitId_ANDROID)
      .Add("m_useAdaptiveBanner", &S::m_useAdaptiveBanner)
      .Add("m_bannerPosition", &S::m_bannerPosition)
      .Add("m_bannerBackgroundColor", &S::m_bannerBackgroundColor);
}

// False until SetRunningOnIPhone(true) is called, so the _ANDROID ids are the starting choice.
bool VantrelMediationSettings::RunningOnIPhone() { return g_running_on_iphone; }
void VantrelMediationSettings::SetRunningOnIPhone(bool on) { g_running_on_iphone = on; }

// The matching m_use flag is not looked at, and an empty id comes back empty with no fall back to
// the other platform's. The reference is to the member itself, so one kept across a flag change
// still names the old platform's id.
const std::string& VantrelMediationSettings::InterstitialAdUnitID() const {
  return RunningOnIPhone() ? m_interstitialAdUnitId_IOS : m_interstitialAdUnitId_ANDROID;
}
const std::string& VantrelMediationSettings::RewardedAdUnitID() const {
  return RunningOnIPhone() ? m_rewardedAdUnitId_IOS : m_rewardedAdUnitId_ANDROID;
}
const std::string& VantrelMediationSettings::MRECAdUnitID() const {
  return RunningOnIPhone() ? m_MRECAdUnitId_IOS : m_MRECAdUnitId_ANDROID;
}
const std::string& VantrelMediationSettings::BannerAdUnitID() const {
  return RunningOnIPhone() ? m_bannerAdUnitId_IOS : m_bannerAdUnitId_ANDROID;
}

void VantrelAttributionSettings::Fields(platform::FieldTable& t) {
  using S = VantrelAttributionSettings;
  t.Add("m_useAttribution", &S::m_useAttribution)
      .Add("m_attributionAppToken", &S::m_attributionAppToken)
      .Add("m_attributionLogLevel", &S::m_attributionLogLevel)
      .Add("m_attributionEnviroment", &S::m_attributionEnviroment)
      .Add("m_attributionSendInBackground", &S::m_attributionSendInBackground)
      .Add("m_attributionEvenBufferingEnabled", &S::m_attributionEvenBufferingEnabled)
      .Add("m_attributionLaunchDeferredDeeplink", &S::m_attributionLaunchDeferredDeeplink);
}

void VantrelSettings::Fields(platform::FieldTable& t) {
  // The three parts are pointers that start null; a part the asset leaves out stays null, which is
  // why the logger tests GeneralSettings() before using it.
  t.Add("m_mediationSettings", &VantrelSettings::m_mediationSettings)
      .Add("m_generalSettings", &VantrelSettings::m_generalSettings)
      .Add("m_attributionSettings", &VantrelSettings::m_attributionSettings);
}

VantrelSettings* VantrelSettings::Instance() {
  // Shared by every caller and changed without a lock, so calls belong on the main thread.
  static platform::Ref<VantrelSettings> cached;
  if (VantrelSettings* s = cached.Get()) return s;
  // A missing asset is the launcher's one error to report; a damaged one the loader reports.
  if (!platform::Resources::Exists(kResourcePath)) return nullptr;
  VantrelSettings* s = platform::Resources::Load<VantrelSettings>(kResourcePath);
  // A failed load stores null here, so the next call goes through the lookup again instead of
  // remembering the failure.
  cached.Reset(s);
  return s;
}

CONVOY_ASSET(VantrelGeneralSettings);
CONVOY_ASSET(VantrelMediationSettings);
CONVOY_ASSET(VantrelAttributionSettings);
CONVOY_ASSET(VantrelSettings);

}  // namespace Vantrel::Settings
