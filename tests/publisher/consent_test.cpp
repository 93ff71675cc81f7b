// The consent question: asked once where it applies, game time frozen while the screen is up and
// always running again afterwards, the answer stored, and a declined answer keeping identifiers back.
#include "platform/services/links.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_module.h"
#include "publisher/gdpr_screen_handler.h"
#include "publisher/publisher_test_support.h"
#include "publisher/saved_data_codec.h"
#include "publisher/vantrel_settings.h"

using namespace publisher_test;
using Vantrel::GRDP::GDPR_screen_handler;
using Vantrel::Internal::VantrelLauncher;
using Vantrel::Internal::SavedData::AnonymusUserData;
using Vantrel::Internal::SavedData::DecodeRecord;
using Vantrel::Internal::SavedData::ExternalData;

namespace {

// Spawns the launcher, waits for its consent screen, answers it by method call or by tapping, and
// then checks the time scale, the recorded SDK calls and the stored user record. The usual order
// is to set the configuration and settings, spawn the launcher, wait for the screen, answer, and
// run the start to its end. SetUp puts the mediation SDK in the dialog state that makes the screen
// appear, and tests of other outcomes change that state or the settings before spawning.
class ConsentTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    Sdk().Configure({{"mediation", {{"consentDialogState", 1}}}});
  }
  Vantrel::Settings::VantrelGeneralSettings& General() {
    return *Vantrel::Settings::VantrelSettings::Instance()->GeneralSettings();
  }
  // Frames until the consent screen is up under the launcher.
  GDPR_screen_handler* WaitForScreen(VantrelLauncher* l) {
    // Stays null when no screen appears before the limit, which the settings test relies on for
    // the rows that must not ask.
    GDPR_screen_handler* screen = nullptr;
    engine_->RunUntil(
        [&] {
          screen = l->gameObject()->GetComponentInChildren<GDPR_screen_handler>();
          return screen != nullptr;
        },
        2.0);
    return screen;
  }
  int Count(const std::string& call) {
    const auto names = CallNames();
    return static_cast<int>(std::count(names.begin(), names.end(), call));
  }
};

TEST_F(ConsentTest, AcceptedWhileTheGameStandsStill) {
  auto* launcher = SpawnLauncher();
  GDPR_screen_handler* screen = WaitForScreen(launcher);
  ASSERT_TRUE(screen);
  EXPECT_EQ(platform::Time::timeScale(), 0.f);
  const double t = platform::Time::time();
  Frames(30);
  // Exact equality is intended: with a time scale of 0, thirty frames must add nothing at all.
  EXPECT_EQ(platform::Time::time(), t) << "game time is frozen while the screen is up";
  EXPECT_EQ(Count("analytics.CheckAndFixDependenciesAsync"), 0) << "analytics wait for the answer";

  screen->AcepteConsent();
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_EQ(platform::Time::timeScale(), 1.f);
  EXPECT_FALSE(launcher->gameObject()->GetComponentInChildren<GDPR_screen_handler>());
  EXPECT_EQ(Count("mediation.SetHasUserConsent"), 1);
  // Looks at the fourth recorded SDK call by position, so a new call made earlier in the launch
  // sequence would shift this check onto another one.
  EXPECT_EQ(Sdk().Calls()[3].args, json::array({true}));
  EXPECT_EQ(Count("analytics.SetAnalyticsCollectionEnabled"), 1);
  // The file holds an encoded record, so it is decoded before comparing. Status 1 stands for
  // accepted, and 2 for declined in the test below.
  EXPECT_EQ(DecodeRecord(ReadFile(UserFile())), "{\"m_uuid\":\"" + launcher->UUID() + "\",\"m_consentSatus\":1}");
  // The message is required only when the configured level includes verbose output; below that
  // level the second operand lets the check pass.
  EXPECT_TRUE(Logged("======[CONSENT_RECIVED!_ACTIVATING_ANALITIC_SDK!]======") ||
              VantrelLogger::ConfiguredLevel() < VantrelLogLevel::Verbose);

  // The next launch finds the answer and asks nothing.
  Relaunch();
  // The same dialog state is set again, so the stored answer, and not a changed region, is what
  // keeps the screen away.
  Sdk().Configure({{"mediation", {{"consentDialogState", 1}}}});
  launcher = SpawnLauncher();
  ASSERT_TRUE(RunStart(launcher));
  // The stored consent is still passed to mediation on this launch. The count is 1 and not 2
  // because it covers this launch alone.
  EXPECT_EQ(Count("mediation.SetHasUserConsent"), 1);
  EXPECT_TRUE(launcher->InitSequenceComplete());
  EXPECT_EQ(platform::Time::timeScale(), 1.f);
}

TEST_F(ConsentTest, DeclinedKeepsIdentifiersBackButTheRestRuns) {
  // An analytics SDK may keep collection on from an earlier run: the decline must switch it off.
  Sdk().Analytics().SetAnalyticsCollectionEnabled(true);
  // Drops the call made just above, so the count of 1 checked later can only be the launcher
  // switching collection off.
  Sdk().ClearCalls();
  // Raised before any launcher exists, so the event has to wait in the queue until the SDK has
  // started.
  VantrelIntegration::RaiseLevelStartEvent("0", false, "", "");
  auto* launcher = SpawnLauncher();
  GDPR_screen_handler* screen = WaitForScreen(launcher);
  ASSERT_TRUE(screen);
  screen->DeclineConsent();
  ASSERT_TRUE(RunStart(launcher));
  Frames(2);
  EXPECT_EQ(platform::Time::timeScale(), 1.f);
  EXPECT_TRUE(launcher->InitSequenceComplete());

  // A decline is not passed on as a false consent value: the mediation call must not happen at
  // all, like those that set user ids or start attribution and social.
  for (const char* call : {"mediation.SetHasUserConsent", "analytics.SetUserId", "crash.SetUserId",
                           "attribution.AddSessionCallbackParameter", "attribution.Start", "social.Init",
                           "social.ActivateApp"})
    EXPECT_EQ(Count(call), 0) << call;
  EXPECT_EQ(Count("analytics.SetAnalyticsCollectionEnabled"), 1);
  EXPECT_FALSE(Sdk().Analytics().AnalyticsCollectionEnabled());
  EXPECT_EQ(Count("remoteconfig.FetchAsync"), 1);
  EXPECT_EQ(Count("adnetwork.Initialize"), 1);
  for (const auto& c : Sdk().Calls()) {
    if (c.name == "analytics.SetUserProperty") {
      EXPECT_NE(c.args[0], "idfv");
    }
  }

  // The started event released the queue into the stand-in, whose collection is off.
  EXPECT_EQ(VantrelIntegration::QueuedEventCount(), 0u);
  std::vector<std::string> events;
  for (const auto& e : LoggedEvents()) events.push_back(e[0]);
  // Init comes first although level_start was raised earlier, because the queue is released only
  // after the start.
  EXPECT_EQ(events, (std::vector<std::string>{"Init", "level_start"}));
  // The events were handed over, as the list above shows, but with collection off none of them is
  // kept.
  EXPECT_TRUE(Sdk().Analytics().Collected().empty());
  const auto logged = LoggedEvents();
  std::vector<std::string> init_params;
  for (const auto& p : logged[0][1]) init_params.push_back(p["name"]);
  // The whole list is compared, so any identifier added to the Init event would fail here.
  EXPECT_EQ(init_params, (std::vector<std::string>{"vantrel_sdk_ver", "attribution_environment"}));

  EXPECT_EQ(DecodeRecord(ReadFile(UserFile())), "{\"m_uuid\":\"" + launcher->UUID() + "\",\"m_consentSatus\":2}");
}

TEST_F(ConsentTest, SettingsDecideWhetherToAsk) {
  struct Case {
    const char* what;
    int dialog_state;
    bool override_region, screen_enabled;
    bool asked;
  };
  // State 2 alone does not ask, but the region override makes it ask; state 1 would ask, but the
  // disabled screen prevents it.
  for (const Case& c : {Case{"does not apply", 2, false, true, false}, Case{"forced by the settings", 2, true, true, true},
                        Case{"screen disabled", 1, false, false, false}, Case{"state unknown", 0, false, true, false}}) {
    SCOPED_TRACE(c.what);
    Relaunch();
    Sdk().Configure({{"mediation", {{"consentDialogState", c.dialog_state}}}});
    // Both flags are set in every row, so neither carries over from the row before.
    General().m_overrideGDPR_region = c.override_region;
    General().m_enableGDPR_screen = c.screen_enabled;
    auto* launcher = SpawnLauncher();
    GDPR_screen_handler* screen = WaitForScreen(launcher);
    EXPECT_EQ(screen != nullptr, c.asked);
    if (screen) screen->AcepteConsent();
    ASSERT_TRUE(RunStart(launcher));
    EXPECT_TRUE(launcher->InitSequenceComplete());
    // Where nothing was asked, mediation is told nothing, rather than being given a default
    // answer.
    EXPECT_EQ(Count("mediation.SetHasUserConsent"), c.asked ? 1 : 0);
    EXPECT_EQ(platform::Time::timeScale(), 1.f);
  }
}

TEST_F(ConsentTest, WithoutPauseTheGameRunsBehindTheScreen) {
  General().m_pauseGameOnGDPR = false;
  auto* launcher = SpawnLauncher();
  GDPR_screen_handler* screen = WaitForScreen(launcher);
  ASSERT_TRUE(screen);
  const double t = platform::Time::time();
  Frames(10);
  EXPECT_GT(platform::Time::time(), t);
  screen->DeclineConsent();
  ASSERT_TRUE(RunStart(launcher));
}

TEST_F(ConsentTest, TheTimeScaleItHadComesBack) {
  // A value other than 1 is needed here: the scale must go from 0.5 to 0 and back to 0.5, which
  // code that simply reset it to 1 would fail.
  platform::Time::SetTimeScale(0.5f);
  auto* launcher = SpawnLauncher();
  GDPR_screen_handler* screen = WaitForScreen(launcher);
  ASSERT_TRUE(screen);
  EXPECT_EQ(platform::Time::timeScale(), 0.f);
  screen->AcepteConsent();
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_EQ(platform::Time::timeScale(), 0.5f);
}

TEST_F(ConsentTest, AScreenGoneWithoutAnAnswerUnfreezesAndEndsTheChain) {
  auto* launcher = SpawnLauncher();
  GDPR_screen_handler* screen = WaitForScreen(launcher);
  ASSERT_TRUE(screen);
  platform::Destroy(screen->gameObject());
  // The start task must finish even without an answer, instead of waiting forever. Finishing is
  // not the same as completing: the init sequence stays incomplete and no user file is written.
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_EQ(platform::Time::timeScale(), 1.f);
  EXPECT_TRUE(Logged("the consent screen went away without an answer", V_LogType::Error));
  EXPECT_FALSE(launcher->InitSequenceComplete());
  EXPECT_FALSE(fs::exists(UserFile()));
}

TEST_F(ConsentTest, NoScreenTemplateNeverFreezesTheGame) {
  // Both the active and the default preset are cleared, so there is no template left to fall back
  // on.
  General().m_activeGDPR_Preset = nullptr;
  General().m_defaultGDPR_Preset = nullptr;
  auto* launcher = SpawnLauncher();
  float lowest = 1;
  platform::Ref<VantrelLauncher> ref(launcher);
  engine_->RunUntil(
      [&] {
        // Sampled on each check, because a short freeze that was undone before the end would not
        // show in a single reading afterwards.
        lowest = std::min(lowest, platform::Time::timeScale());
        return ref->StartTask().Done();
      },
      2.0);
  EXPECT_EQ(lowest, 1.f);
  EXPECT_TRUE(Logged("no consent screen", V_LogType::Error));
  EXPECT_FALSE(launcher->InitSequenceComplete());
}

TEST_F(ConsentTest, AnAnswerOnALaterLaunchStaysInMemoryOnly) {
  // Written when consent did not apply: status none.
  ExternalData::m_userData = AnonymusUserData("kept-id", 0);
  ExternalData::SaveAnonUserData();
  ResetLaunch();
  // Taken before the launch, so the comparison at the end shows that the answer left the file's
  // bytes unchanged.
  const std::string before = ReadFile(UserFile());

  auto* launcher = SpawnLauncher();
  GDPR_screen_handler* screen = WaitForScreen(launcher);
  // A stored status of none does not count as an answer, so the question comes up although a user
  // file exists.
  ASSERT_TRUE(screen) << "asked again on every such launch";
  screen->AcepteConsent();
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_EQ(ExternalData::AnonUserData().ConsentStaus(), Vantrel::GRDP::ConsentValue::accepted);
  EXPECT_EQ(ReadFile(UserFile()), before);
}

}  // namespace

// The screen itself: real buttons under the pointer, links through the opener, drawn on top.
namespace {

TEST_F(ConsentTest, TheScreenIsAnsweredByTappingItsButtons) {
  // The list of opened links is static and may hold entries from an earlier test, while the check
  // below compares all of it.
  platform::Links::ClearOpened();
  auto* launcher = SpawnLauncher();
  ASSERT_TRUE(WaitForScreen(launcher));
  // A canvas of its own, above every other one.
  auto* canvas = launcher->gameObject()->GetComponentInChildren<platform::Canvas>();
  ASSERT_TRUE(canvas);
  EXPECT_TRUE(canvas->IsRootScreenCanvas());
  EXPECT_GE(canvas->SortOrder(), 32000);

  // Buttons are found by their path of object names, so renaming an object in the screen's
  // hierarchy breaks these clicks.
  ASSERT_TRUE(platform::ui::Click(*engine_, "VantrelLauncher/ConsentScreen/Panel/Terms"));
  ASSERT_TRUE(platform::ui::Click(*engine_, "VantrelLauncher/ConsentScreen/Panel/Privacy"));
  EXPECT_EQ(platform::Links::Opened(),
            (std::vector<std::string>{"https://example.com/terms", "https://example.com/privacy"}));
  EXPECT_EQ(platform::Time::timeScale(), 0.f) << "links leave the question open";

  ASSERT_TRUE(platform::ui::Click(*engine_, "VantrelLauncher/ConsentScreen/Panel/Decline"));
  ASSERT_TRUE(RunStart(launcher));
  EXPECT_EQ(platform::Time::timeScale(), 1.f);
  EXPECT_EQ(ExternalData::AnonUserData().ConsentStaus(), Vantrel::GRDP::ConsentValue::declined);
}

TEST_F(ConsentTest, OnlyWebAddressesAreOpened) {
  platform::Links::ClearOpened();
  auto* launcher = SpawnLauncher();
  GDPR_screen_handler* screen = WaitForScreen(launcher);
  ASSERT_TRUE(screen);
  // Covers other schemes, an https address with a space and shell characters in it, a bare shell
  // expression and an empty string.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://example.com/a b; rm -rf ~",
                          "$(touch /tmp/x)", ""})
    EXPECT_FALSE(screen->OpenLink(bad)) << bad;
  EXPECT_TRUE(screen->OpenLink("https://example.com/privacy"));
  // A refused address must also leave no entry, so the one valid link is the whole list.
  EXPECT_EQ(platform::Links::Opened(), std::vector<std::string>{"https://example.com/privacy"});
  // The question is still open after the links, so it is answered to let the launcher's start
  // finish.
  screen->AcepteConsent();
  ASSERT_TRUE(RunStart(launcher));
}

}  // namespace
