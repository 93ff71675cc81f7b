// The popups' buttons and clips through the real UI: clicks, interactable states, the switches
// between start and upgrade screen, the skill screens, and the stand-in fly-to-counter icons.
#include "framework/services/later_services.h"
#include "platform/presentation.h"
#include "support/game_test_support.h"
#include "ui/button_animation_base.h"
#include "ui/game_flow_popups.h"
#include "ui/move_icon.h"
#include "ui/overlay_popup.h"
#include "ui/skill_popups.h"
#include "ui/ui_factory.h"

using namespace game;
using platform::ui::Click;

namespace {

// Boots the whole game for each test and drives its popups in two ways: by clicking buttons
// through their canvas paths, or by calling the popup objects that ui() hands out. Showing and
// hiding run as clips over several frames, so a test steps the engine between an action and the
// check of what the screen then holds.
class GameFlowPopupsTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    boot_ = StartGame();
    // The ready state alone is not enough: until the curtain's body is hidden too, a test could
    // begin with the screen still covered. If the wait fails, the fatal assert ends SetUp and
    // gtest skips the test body.
    ASSERT_TRUE(RunUntil([&] { return boot_->Machine()->IsActive<GameReadyState>() && !boot_->Curtain()->Body()->activeSelf(); }, 3));
  }
  IUiFactory& ui() { return *Service<IUiFactory>(); }
  // Returns whether the click was taken; the frames run either way, so a refused click still
  // advances the game.
  bool ClickAndSettle(const std::string& path) {
    const bool ok = Click(engine(), path);
    Frames(30);  // clips run out
    return ok;
  }
  GameBootstrapper* boot_ = nullptr;
};

TEST_F(GameFlowPopupsTest, ClipsShowAndHideTheBodies) {
  StartPopup* start = ui().GetStartPopup();
  EXPECT_TRUE(start->IsOpen());
  EXPECT_TRUE(start->Body()->activeSelf());
  EXPECT_FALSE(ui().GetWinPopup()->Body()->activeSelf());
  start->ClosePopup();
  EXPECT_TRUE(start->Body()->activeSelf());  // the close clip hides it, a moment later
  Frames(30);
  EXPECT_FALSE(start->Body()->activeSelf());
  // Hiding works on the Body child alone; the popup's own object has to stay active.
  EXPECT_TRUE(start->gameObject()->activeSelf());
  // Opening is quicker than closing: the body must be active one frame later, while a closing
  // popup keeps it active until its clip ends.
  start->OpenPopup();
  Frames(1);
  EXPECT_TRUE(start->Body()->activeSelf());
}

TEST_F(GameFlowPopupsTest, TheSwitchesMoveBetweenStartAndUpgradeScreen) {
  ASSERT_TRUE(ClickAndSettle("MainCanvas/StartPopup/Body/UpgradesButton"));
  EXPECT_FALSE(ui().GetStartPopup()->IsOpen());
  EXPECT_TRUE(ui().GetUpgradePopup()->IsOpen());
  EXPECT_FALSE(Click(engine(), "MainCanvas/StartPopup/Body/StartButton"));  // its body is hidden
  ASSERT_TRUE(ClickAndSettle("MainCanvas/UpgradePopup/Body/BackButton"));
  EXPECT_TRUE(ui().GetStartPopup()->IsOpen());
  EXPECT_FALSE(ui().GetUpgradePopup()->IsOpen());
}

TEST_F(GameFlowPopupsTest, TheUpgradePanelStaysClearOfTheCountersAboveIt) {
  ASSERT_TRUE(ClickAndSettle("MainCanvas/StartPopup/Body/UpgradesButton"));
  // Paths here start at the upgrade popup, not at the canvas as they do for Click. The lambda
  // returns a value, so it can't use a fatal ASSERT; a missing object is recorded as a failure and
  // a default Rect lets the test carry on.
  auto rect = [&](const char* path) {
    const platform::Transform* t = ui().GetUpgradePopup()->transform()->Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? t->gameObject()->GetComponent<platform::Graphic>()->ScreenRect() : platform::Rect{};
  };
  const platform::Rect panel = rect("Body/Panel"), title = rect("Body/Title");
  // y grows upwards here, so y + h is a top edge. A panel at y 100 with height 500 needs both
  // counters to start at 600 or higher; touching edges pass.
  for (const char* counter : {"Body/Wallet", "Body/Cards"}) EXPECT_LE(panel.y + panel.h, rect(counter).y) << counter;
  EXPECT_LE(title.y + title.h, panel.y + panel.h);
}

// Both events feed one counter, so two Start clicks and one Go click make 3. The two Start clicks
// follow each other without a frame between them, which proves that the first one doesn't disable
// the button.
TEST_F(GameFlowPopupsTest, EveryStartAndGoClickIsRaised) {
  int clicks = 0;
  ui().GetStartPopup()->StartButtonClickEvent.Subscribe([&] { ++clicks; });
  ui().GetUpgradePopup()->StartButtonClickEvent.Subscribe([&] { ++clicks; });
  ASSERT_TRUE(Click(engine(), "MainCanvas/StartPopup/Body/StartButton"));
  ASSERT_TRUE(Click(engine(), "MainCanvas/StartPopup/Body/StartButton"));
  // Opened directly instead of through the Upgrades button; the frames after it give the opening
  // clip time before Go is clicked.
  ui().GetUpgradePopup()->OpenPopup();
  Frames(15);
  ASSERT_TRUE(Click(engine(), "MainCanvas/UpgradePopup/Body/GoButton"));
  EXPECT_EQ(clicks, 3);
}

TEST_F(GameFlowPopupsTest, NextAndRetryTakeOneClickPerOpening) {
  // Win and lose popups keep the same rule, so each row pairs a popup with its event and its
  // button's path, and the loop below runs the same steps on both.
  struct Case {
    Popup* popup;
    platform::Event<>* event;
    std::string button;
  } cases[] = {
      {ui().GetWinPopup(), &ui().GetWinPopup()->NextLevelEvent, "MainCanvas/WinPopup/Body/NextButton"},
      {ui().GetLosePopup(), &ui().GetLosePopup()->RetryLevelEvent, "MainCanvas/LosePopup/Body/RetryButton"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Goes to 1 with the first click, stays there through the two refused clicks, and reaches 2
    // after the popup has been closed and opened again.
    int raised = 0;
    c.event->Subscribe([&] { ++raised; });
    c.popup->OpenPopup();
    Frames(20);
    ASSERT_TRUE(Click(engine(), c.button));
    EXPECT_FALSE(Click(engine(), c.button));  // not interactable any more
    EXPECT_EQ(raised, 1);
    c.popup->OpenPopup();  // already open: nothing changes
    EXPECT_FALSE(Click(engine(), c.button));
    // A full close and reopen is what makes the button clickable again; the repeated OpenPopup
    // above must not do so.
    c.popup->ClosePopup();
    Frames(20);
    c.popup->OpenPopup();
    Frames(20);
    EXPECT_TRUE(Click(engine(), c.button));
    EXPECT_EQ(raised, 2);
    c.popup->ClosePopup();
    Frames(20);
  }
}

// Unlike Next and Retry, the fire button stays clickable. Three clicks are made but two are
// counted: the first comes before the subscription, has to do no harm, and isn't delivered later.
TEST_F(GameFlowPopupsTest, TheGrenadeFireButtonRaisesEveryClick) {
  GrenadePopup* g = ui().GetGrenadePopup();
  int fired = 0;
  ui().GetStartPopup()->ClosePopup();  // its screen would take the taps: it sorts above
  g->OpenPopup();
  Frames(20);
  ASSERT_TRUE(Click(engine(), "MainCanvas/GrenadePopup/Body/FireButton"));  // nobody listens yet
  g->OnButtonClick.Subscribe([&] { ++fired; });
  ASSERT_TRUE(Click(engine(), "MainCanvas/GrenadePopup/Body/FireButton"));
  ASSERT_TRUE(Click(engine(), "MainCanvas/GrenadePopup/Body/FireButton"));
  EXPECT_EQ(fired, 2);
}

TEST_F(GameFlowPopupsTest, TheCrosshairFollowsItsTargetOnTheScreen) {
  SnipeSkillPopup* s = ui().GetSnipePopup();
  platform::Transform* crosshair = s->transform()->Find("Body/Crosshair");
  ASSERT_NE(crosshair, nullptr);
  Frames(2);
  const platform::Vec3 before = crosshair->Position();
  Frames(2);
  EXPECT_EQ(crosshair->Position(), before);  // no target: it stays
  platform::GameObject* target = platform::GameObject::Create("Target");
  target->transform()->SetPosition({2, 0, 5});
  s->SetTarget(target->transform());
  // One frame is enough for the crosshair to catch up. The expected place is the target's world
  // point projected by the main camera, compared with a tolerance of 0.5 on each axis.
  Frames(1);
  const platform::Vec3 expected = platform::Camera::main()->WorldToScreenPoint({2, 0, 5});
  EXPECT_NEAR(crosshair->Position().x, expected.x, 0.5f);
  EXPECT_NEAR(crosshair->Position().y, expected.y, 0.5f);
  // The target can vanish while it is being followed. The popup must survive the next frames and
  // report null instead of a pointer to the destroyed transform.
  platform::Destroy(target);
  Frames(2);
  EXPECT_EQ(s->Target(), nullptr);
}

// A list item's click clip plays on every click, also when the click has no other effect.
class TestItem : public ButtonAnimationBase {
 public:
  // Counts the calls of the Initialize hook, so the test can tell one call from none or from a
  // repeated one.
  int initialized = 0;

 protected:
  void Initialize() override { ++initialized; }
};
CONVOY_COMPONENT(TestItem);

// Needs no booted game: it builds one clickable item from a template of its own, written into a
// private copy of the resources that ResourceRoot points to.
class ButtonAnimationTest : public testing_support::GameTest {
 protected:
  // Runs once, before the first fixture object exists, so the copy is ready when ResourceRoot is
  // asked for it. That is also why data_ is static.
  static void SetUpTestSuite() {
    data_ = std::make_unique<testing_support::DataCopy>("items");
    // A canvas with one child that carries everything the item needs. TestItem finds its button
    // and animation through the "Item#..." references, so these must match the child's name. The
    // clip doesn't play by itself, otherwise the check before the first click would fail.
    data_->Write("Test/Item", {
        {"name", "ItemCanvas"},
        {"components", {{{"type", "Canvas"}}}},
        {"children", {{{"name", "Item"},
                       {"components", {{{"type", "RectTransform"}, {"sizeDelta", {300, 300}}},
                                       {{"type", "Image"}},
                                       {{"type", "Button"}},
                                       {{"type", "Animation"}, {"playAutomatically", false}, {"clips", {"UI/Clips/ButtonPress"}}},
                                       {{"type", "TestItem"}, {"button", "Item#Button"}, {"buttonAnimation", "Item#Animation"}}}}}}}});
  }
  static void TearDownTestSuite() { data_.reset(); }
  std::string ResourceRoot() const override { return data_->Root(); }
  static inline std::unique_ptr<testing_support::DataCopy> data_;
};

TEST_F(ButtonAnimationTest, EveryClickPlaysTheClickClip) {
  platform::GameObject* root = platform::Instantiate(*platform::Resources::RequireTemplate("Test/Item"));
  auto* item = root->GetComponentInChildren<TestItem>();
  auto* anim = root->transform()->Find("Item")->gameObject()->GetComponent<platform::Animation>();
  Frames(1);
  EXPECT_EQ(item->initialized, 1);
  EXPECT_FALSE(anim->isPlaying());
  ASSERT_TRUE(Click(engine(), "ItemCanvas/Item"));
  EXPECT_TRUE(anim->IsPlaying("ButtonPress"));
  // The pause has to outlast the clip: were the first run still going, the last check would pass
  // without the second click having started anything.
  RunFor(0.5);
  ASSERT_TRUE(Click(engine(), "ItemCanvas/Item"));
  EXPECT_TRUE(anim->IsPlaying("ButtonPress"));
}

}  // namespace
