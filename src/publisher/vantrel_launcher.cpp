/*
 * Brings the publisher SDK up as one chain of coroutines: mediation, the consent question where it
 * applies, analytics, remote config, attribution and the social SDK unless consent was declined,
 * then the ad network. Awake starts the chain by itself or leaves that to StartSDK, and Guarded
 * wraps both ways so that a failure ends in the log and not in the game. After waiting, a step
 * checks that the launcher still exists before it touches members. The initialized event comes at
 * the end and is what lets the analytics component send its queue.
 */
#include "publisher/vantrel_launcher.h"

#include "platform/services/async.h"
#include "platform/services/other_sdks.h"
#include "platform/services/sdk_services.h"
#include "publisher/custom_console_commands.h"
#include "publisher/external_data.h"
#include "publisher/gdpr_screen_handler.h"
#include "publisher/vantrel_callbacks.h"
#include "publisher/vantrel_integration.h"
#include "publisher/sdk_log.h"

namespace Vantrel::Internal {

using platform::sdk::SdkServices;
using SavedData::ExternalData;
using Vantrel::GRDP::ConsentValue;
using Vantrel::Settings::VantrelGeneralSettings;
using Vantrel::Settings::VantrelSettings;

namespace {

// Null when the settings asset or its general part is missing.
VantrelGeneralSettings* General() {
  auto* s = VantrelSettings::Instance();
  return s ? s->GeneralSettings() : nullptr;
}

// Game time stands still while the consent screen is up; every way out of the question lets it run
// again, at the scale it had.
class TimeFreeze {
 public:
  explicit TimeFreeze(bool on) : on_(on) {
    if (!on_) return;
    previous_ = platform::Time::timeScale();
    platform::Time::SetTimeScale(0);
  }
  ~TimeFreeze() { Lift(); }
  TimeFreeze(const TimeFreeze&) = delete;
  TimeFreeze& operator=(const TimeFreeze&) = delete;
  void Lift() {
    // Lifting twice is harmless: after the early call on an answer, the destructor finds on_ false
    // and leaves the time scale alone.
    if (!on_) return;
    on_ = false;
    // A waiting coroutine can be torn down together with the world, and then there is no time
    // scale left to restore.
    if (platform::World::CurrentOrNull()) platform::Time::SetTimeScale(previous_);
  }

 private:
  bool on_;
  float previous_ = 1;
};

// The launcher went away while the chain waited.
void Require(const platform::Ref<VantrelLauncher>& self) {
  // Called after a co_await, since the launcher may be destroyed during the wait and `this` would
  // then dangle. The exception unwinds the chain up to Guarded, which swallows it.
  if (!self) throw InitAborted("the launcher was destroyed");
}

}  // namespace

// ---- waking -------------------------------------------------------------------------------------------

void VantrelLauncher::Awake() {
  // A duplicate stops here, before it can create parts or start a second chain.
  if (!CreateInstance()) return;
  VantrelCallbacks::CreateInstance();
  // Created before the settings check and before the chain starts, so level events have a queue
  // even if the SDK stays off, and the component is subscribed when the initialized event is
  // raised.
  VantrelIntegration::CreateInstance();
  analyticsBackendInit = std::make_shared<Vantrel::Internal::AnalyticsBackendInitializer>();
  mediationIntegration = std::make_shared<Vantrel::Internal::MediationInitializer>();
  attributionInitializer = std::make_shared<Vantrel::Internal::AttributionInitializer>();

  auto* settings = VantrelSettings::Instance();
  if (!settings || !settings->GeneralSettings() || !settings->MediationSettings() || !settings->AttributionSettings()) {
    // Without its settings the SDK stays off; level events stay queued and the game plays on.
    Log(std::string("Publisher SDK settings \"") + VantrelSettings::kResourcePath + "\" (" +
            platform::Resources::FileOf(VantrelSettings::kResourcePath) +
            ") are missing or incomplete; the publisher SDK stays off",
        VantrelLogLevel::Suppress, V_LogType::Error);
    return;
  }
  InitiDebugConsole();
  // In manual mode nothing starts until the game calls StartSDK; the parts made above stay ready
  // for it.
  if (settings->GeneralSettings()->StartSdkManually()) return;
  if (!ExternalData::m_userData) ExternalData::m_userData = ExternalData::LoadUserData();
  // An empty task tells Guarded to run the automatic start.
  m_startTask = Guarded(platform::Task<void>());
}

void VantrelLauncher::OnDestroy() {
  // A destroyed duplicate must not clear the reference to the launcher in use.
  if (instance.Get() == this) instance.Reset();
}

bool VantrelLauncher::CreateInstance() {
  platform::DontDestroyOnLoad(gameObject());
  // The first launcher wins: a later one, such as a copy in a scene that is loaded again, destroys
  // its own object and reports false.
  if (VantrelLauncher* other = instance.Get(); other && other != this) {
    platform::Destroy(gameObject());
    return false;
  }
  instance.Reset(this);
  return true;
}

void VantrelLauncher::Reset() {
  instance.Reset();
  // The events are static and would carry their subscribers over into the next launch.
  m_OnVantrelInitialized.Clear();
  m_OnRemoteConfigRecived.Clear();
  MediationInitializer::m_OnMediationInitilized.Clear();
  // Each format gets a fresh set of events, which drops all its subscribers at once.
  for (auto* f : {&MediationInitializer::m_interstitial, &MediationInitializer::m_rewarded,
                  &MediationInitializer::m_banner, &MediationInitializer::m_mrec})
    *f = platform::sdk::AdFormatEvents{};
}

Vantrel::Internal::AnalyticsBackendInitializer& VantrelLauncher::AnalyticsBackendInitializer() {
  if (!analyticsBackendInit) analyticsBackendInit = std::make_shared<Vantrel::Internal::AnalyticsBackendInitializer>();
  return *analyticsBackendInit;
}
Vantrel::Internal::RemoteConfigInitializer& VantrelLauncher::RemoteConfigInit() {
  // Awake does not create this one, so it is made when the chain first asks for it.
  if (!remoteConfigInit) remoteConfigInit = std::make_shared<Vantrel::Internal::RemoteConfigInitializer>();
  return *remoteConfigInit;
}
Vantrel::Internal::MediationInitializer& VantrelLauncher::MediationIntegration() {
  if (!mediationIntegration) mediationIntegration = std::make_shared<Vantrel::Internal::MediationInitializer>();
  return *mediationIntegration;
}
Vantrel::Internal::AttributionInitializer& VantrelLauncher::AttributionInitializer() {
  if (!attributionInitializer) attributionInitializer = std::make_shared<Vantrel::Internal::AttributionInitializer>();
  return *attributionInitializer;
}

std::string VantrelLauncher::UUID() const { return ExternalData::AnonUserData().UUID(); }
bool VantrelLauncher::IsFirstLaunch() const { return ExternalData::IsFirstLaunch(); }

// ---- starts -------------------------------------------------------------------------------------------

void VantrelLauncher::StartSDK() { m_startTask = Guarded(ManualSDKStart(UUID())); }

void VantrelLauncher::StartSDK(const std::string& uuid) {
  // The record is created first and the id read back from it, so the chain runs with the id that
  // the user data holds.
  m_startTask = Guarded(ManualSDKStart(ExternalData::CreateUserDataWithCustomID(uuid).UUID()));
}

void VantrelManualStart::StartSDK() {
  // Without a launcher the call does nothing; it is not kept for later.
  if (auto* l = VantrelLauncher::Instance()) l->StartSDK();
}
void VantrelManualStart::StartSDK(const std::string& uuid) {
  if (auto* l = VantrelLauncher::Instance()) l->StartSDK(uuid);
}

void VantrelLauncher::LogStartResult() {
  const auto& user = ExternalData::AnonUserData();
  Log("Current custom user_id: " + user.UUID(), VantrelLogLevel::Verbose);
  Log(std::string("Current consent status: ") + Vantrel::GRDP::ConsentValueName(user.ConsentStaus()),
      VantrelLogLevel::Verbose);
}

// The outermost coroutine, which logs a std::exception from start-up instead of letting it out.
// The task is taken by value so that it lives in this coroutine's frame while it is awaited.
platform::Task<void> VantrelLauncher::Guarded(platform::Task<void> manual) {
  platform::Ref<VantrelLauncher> self(this);
  try {
    // A manual start brings its own task, which also saves the user data and logs the result. The
    // automatic one does that in the other branch.
    if (manual.State()) {
      co_await manual;
    } else {
      co_await AutoSDKStart();
      Require(self);
      LogStartResult();
      ExternalData::SaveAnonUserData();
      Log("=========[INIT_SEQUENCE_FULLY_COMPLETE]=========");
    }
  } catch (const InitAborted&) {
    // Already reported where it happened.
  } catch (const std::exception& e) {
    Log(std::string("Publisher SDK start-up stopped: ") + e.what(), VantrelLogLevel::Suppress, V_LogType::Error);
  }
}

// The id is passed by value here and in the steps below: a reference could dangle once the
// coroutine is suspended and its caller has moved on.
platform::Task<void> VantrelLauncher::ManualSDKStart(std::string uuid) {
  platform::Ref<VantrelLauncher> self(this);
  co_await InitSequnce(uuid);
  Require(self);
  ExternalData::SaveAnonUserData();
  LogStartResult();
  Log("=========[INIT_SEQUENCE_FULLY_COMPLETE]=========");
}

platform::Task<void> VantrelLauncher::AutoSDKStart() { co_await InitSequnce(UUID()); }

platform::Task<void> VantrelLauncher::InitSequnce(std::string uuid) {
  platform::Ref<VantrelLauncher> self(this);
  Log("==========[Vantrel_sdk_ver: " + VantrelGeneralSettings::SdkVersion() + "]==========");
  // Mediation comes first because its configuration says whether the consent question applies to
  // this user.
  const platform::sdk::SdkConfiguration config = co_await MediationIntegration().Initilize(uuid);
  Require(self);
  Log(std::string("==========[Consent requrment status: ") +
          platform::sdk::ConsentDialogStateName(config.consentDialogState) + "]==========",
      VantrelLogLevel::Verbose);
  VantrelGeneralSettings* general = General();
  // The settings can force the question where mediation does not ask for it, but with the screen
  // switched off it is not asked in either case.
  if (config.consentDialogState == platform::sdk::ConsentDialogState::Applies || general->OverrigeGDPR_Region()) {
    if (general->EnableGDPR_Screen()) {
      const ConsentValue answer = co_await GDRP_ConsentDialogue();
      Require(self);
      // A stored acceptance comes back through the same call, so mediation is told about it again
      // in later launches without a new screen.
      if (answer == ConsentValue::accepted) SdkServices::Get().Mediation().SetHasUserConsent(true);
    }
  }
  co_await InitAnalitics(uuid);
  Require(self);
  // Raised after the remote config event, so the test group is already set as a user property when
  // the waiting events are sent.
  m_OnVantrelInitialized.Invoke();
  // Set last, so that OnApplicationPause does not start the social SDK while the chain is still
  // running.
  m_initSequenceComplete = true;
}

platform::Task<void> VantrelLauncher::InitAnalitics(std::string uuid) {
  platform::Ref<VantrelLauncher> self(this);
  // A declined answer keeps everything that sends the user id or device identifiers off.
  const bool declined = ExternalData::IsConsentDeclined();
  if (declined) {
    // Switched off, not left as found: the analytics SDK may keep collection on from an earlier run.
    SdkServices::Get().Analytics().SetAnalyticsCollectionEnabled(false);
    Log("Consent declined: analytics collection is off; attribution and the social network SDK are not started",
        VantrelLogLevel::Verbose);
  } else
    co_await AnalyticsBackendInitializer().Initilize(uuid);
  Require(self);
  const RemoteConfigInitResult result = co_await RemoteConfigInit().Initilize(uuid);
  Require(self);
  General()->UpdateRemoteConfigVariables(result);
  m_OnRemoteConfigRecived.Invoke(result.AB_group(), result.AB_test());
  if (!declined) {
    co_await AttributionInitializer().Initilize(uuid);
    Require(self);
    InitSocialSDK();
  }
  InitAdNetwork();
}

platform::Task<ConsentValue> VantrelLauncher::GDRP_ConsentDialogue() {
  platform::Ref<VantrelLauncher> self(this);
  Log("======[GDPR_DIALOGUIE_CALLED]======", VantrelLogLevel::Verbose);
  const ConsentValue stored = ExternalData::AnonUserData().ConsentStaus();
  // An earlier answer is final here: the screen is shown only while none is stored.
  if (stored != ConsentValue::none) co_return stored;

  VantrelGeneralSettings* general = General();
  GDPR_presetObject* preset = general->ActiveGDPR_Preset();
  // Checked before the game is frozen: without a screen nobody could ever answer.
  if (!preset || !preset->RelativeTemplate())
    throw std::runtime_error("no consent screen: VantrelGeneralSettings has no consent preset with a template");

  // Lives in the coroutine's frame, so the throws below also restore the time scale on their way
  // out.
  TimeFreeze freeze(general->PauseGameOnGDPR());
  platform::Ref<Vantrel::GRDP::GDPR_screen_handler> screen(preset->RelativeTemplate().Instantiate(transform()));
  if (!screen) throw std::runtime_error("the consent screen template " + preset->RelativeTemplate().Get()->path() +
                                        " has no GDPR_screen_handler on its root");
  while (screen && screen->GetConsentValue() == ConsentValue::none) co_await platform::sdk::NextFrameAsync{};
  // The loop also ends when the screen is destroyed from outside. That is not taken as a refusal:
  // nothing is stored, and the exception stops the start-up.
  if (!screen) throw std::runtime_error("the consent screen went away without an answer");

  // Copied out because the screen is destroyed before the value is returned.
  const ConsentValue answer = screen->GetConsentValue();
  if (answer == ConsentValue::accepted)
    Log("======[CONSENT_RECIVED!_ACTIVATING_ANALITIC_SDK!]======", VantrelLogLevel::Verbose);
  else
    Log("======[CONSENT_REJECTED!_SKIPPING_ANALITIC_SDK!]======", VantrelLogLevel::Verbose);
  ExternalData::AnonUserData().UpdateConsentStatus(answer);
  // Time runs again before the rest of the start-up, not only when this coroutine's frame goes
  // away.
  freeze.Lift();
  platform::Destroy(screen->gameObject());
  co_return answer;
}

// ---- the small steps ------------------------------------------------------------------------------------

void VantrelLauncher::InitiDebugConsole() {
  VantrelGeneralSettings* general = General();
  // The console opens only if the settings enable it and a template is assigned.
  if (!general || !general->EnableEngameConsole() || !m_consoleTemplate) return;
  m_consoleTemplate.Instantiate(transform());
  auto& console = SdkServices::Get().Console();
  console.Open();
  CustomConsoleCommands::Register(console);
}

void VantrelLauncher::InitSocialSDK() {
  Log("==========[Social SDK initialization started]==========");
  auto& social = SdkServices::Get().Social();
  // Start-up and each qualifying return to the foreground come through here. Once initialized, the
  // SDK only needs to be told that the app is active.
  if (social.IsInitialized()) {
    social.ActivateApp();
    return;
  }
  // The callback may come late, so it captures nothing and looks the services up again, doing
  // nothing if they are gone.
  social.Init([] {
    if (SdkServices* s = SdkServices::GetOrNull()) s->Social().ActivateApp();
  });
}

void VantrelLauncher::InitAdNetwork() { SdkServices::Get().AdNetwork().Initialize(); }

void VantrelLauncher::OnApplicationPause(bool paused) {
  VantrelGeneralSettings* general = General();
  // Acts on the return to the foreground, not on leaving it, and only after a complete start
  // without a declined consent.
  if (!paused && general && general->UseSocialSdk() && m_initSequenceComplete && !ExternalData::IsConsentDeclined()) InitSocialSDK();
}

CONVOY_COMPONENT(VantrelLauncher);

}  // namespace Vantrel::Internal
