// The popup protocol and the UI factory.
#include "framework/services/asset_provider.h"
#include "platform/presentation.h"
#include "support/game_test_support.h"
#include "ui/game_flow_popups.h"
#include "ui/overlay_popup.h"
#include "ui/popup.h"
#include "ui/skill_popups.h"
#include "ui/ui_factory.h"

using namespace game;

namespace {

// Checks how a popup wakes, opens and closes, and how UiFactory creates, caches and replaces
// popups under its canvas. The test components are built from JSON templates, so they report
// through this one global log: the popup's hooks write plain words, its clips write tagged ones,
// and a test compares the whole sequence. The log is emptied before each test and again where
// earlier entries would blur the next check. The factory tests look at returned pointers and
// canvas children instead.
std::vector<std::string> g_log;

class RecordingPopup : public Popup {
 public:
  static void Fields(platform::FieldTable& t) {
    Popup::Fields(t);
    t.Add("openOnInit", &RecordingPopup::openOnInit);
  }
  bool openOnInit = false;

 protected:
  // Logs before opening, so a self-opening popup must show "init" ahead of "open".
  void OnInitialization() override {
    g_log.push_back("init");
    if (openOnInit) OpenPopup();
  }
  void OnOpenPopup() override { g_log.push_back("open"); }
  void OnClosePopup() override { g_log.push_back("close"); }
};
CONVOY_COMPONENT(RecordingPopup);

class RecordingAnimation : public BasePopupAnimation {
 public:
  static void Fields(platform::FieldTable& t) { t.Add("tag", &RecordingAnimation::tag); }
  std::string tag;
  void SetOpenFlag(bool flag) override { g_log.push_back(tag + (flag ? ".open" : ".close")); }
};
CONVOY_COMPONENT(RecordingAnimation);

class PopupTest : public testing_support::GameTest {
 protected:
  // One JSON value is edited in place and written three times, so the order of edits and writes
  // decides what each template holds: openOnInit is true for the second write only and must be
  // reset before the third.
  static void SetUpTestSuite() {
    data_ = std::make_unique<testing_support::DataCopy>("popups");
    // The animation list names the clip on the popup's own object first and the one on Body
    // second; the expected logs rely on that order, "a" before "b".
    nlohmann::json popup = {
        {"name", "Recording"},
        {"components",
         {{{"type", "RecordingPopup"}, {"_body", "Body"}, {"_popupAnimations", {"#RecordingAnimation", "Body#RecordingAnimation"}}},
          {{"type", "RecordingAnimation"}, {"tag", "a"}}}},
        {"children", {{{"name", "Body"}, {"components", {{{"type", "RecordingAnimation"}, {"tag", "b"}}}}}}}};
    data_->Write("Test/Recording", popup);
    popup["components"][0]["openOnInit"] = true;
    data_->Write("Test/SelfOpening", popup);
    // With a canvas and two close buttons.
    popup["components"][0]["openOnInit"] = false;
    popup["components"][0]["_closePopupButton"] = "Body/Close#Button";
    popup["components"][0]["_secondClosePopupButton"] = "Body/Cancel#Button";
    popup["components"].push_back({{"type", "Canvas"}, {"sortingOrder", 50}});
    // The two anchored positions lie 600 apart and each button is 200 wide, so 400 remains between
    // them and a click on one cannot land on the other.
    for (auto [name, x] : {std::pair{"Close", -300}, std::pair{"Cancel", 300}})
      popup["children"][0]["children"].push_back(
          {{"name", name},
           {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {x, 0}}, {"sizeDelta", {200, 200}}},
                           {{"type", "Image"}},
                           {{"type", "Button"}}}}});
    data_->Write("Test/Closable", popup);
  }
  static void TearDownTestSuite() { data_.reset(); }
  std::string ResourceRoot() const override { return data_->Root(); }
  void SetUp() override {
    GameTest::SetUp();
    g_log.clear();
  }
  // Without a parent the popup stands at the root, which the click paths beginning with
  // "Recording/" depend on.
  RecordingPopup* Make(const std::string& path, platform::Transform* parent = nullptr) {
    return assets_.Instantiate<RecordingPopup>(path, parent);
  }
  static inline std::unique_ptr<testing_support::DataCopy> data_;
  AssetProvider assets_;
};

TEST_F(PopupTest, WakesClosedWithItsBodyHiddenAndOpensAndClosesOnce) {
  RecordingPopup* p = Make("Test/Recording");
  // Waking runs the init hook alone: the body is hidden without a close hook or a clip call.
  EXPECT_EQ(g_log, std::vector<std::string>{"init"});
  EXPECT_FALSE(p->IsOpen());
  EXPECT_FALSE(p->Body()->activeSelf());
  g_log.clear();
  p->OpenPopup();
  p->OpenPopup();  // nothing again: no hook, no clip restarts
  EXPECT_EQ(g_log, (std::vector<std::string>{"open", "a.open", "b.open"}));
  g_log.clear();
  p->ClosePopup();
  p->ClosePopup();
  EXPECT_EQ(g_log, (std::vector<std::string>{"close", "a.close", "b.close"}));
  EXPECT_TRUE(p->gameObject()->activeSelf());  // closing hides through the clips only
}

// The popup's own object is switched off before its parent, so the open call has to switch it on
// again even though it stays inactive in the hierarchy. Just the open flag and that switch change;
// the hook and the clips are skipped.
TEST_F(PopupTest, OpeningUnderAnInactiveParentOnlyMarksItOpen) {
  auto* parent = platform::GameObject::Create("Parent");
  RecordingPopup* p = Make("Test/Recording", parent->transform());
  p->gameObject()->SetActive(false);
  parent->SetActive(false);
  g_log.clear();
  p->OpenPopup();
  EXPECT_TRUE(p->IsOpen());
  EXPECT_TRUE(p->gameObject()->activeSelf());
  EXPECT_TRUE(g_log.empty());
  parent->SetActive(true);
  p->OpenPopup();  // counts as open already
  EXPECT_TRUE(g_log.empty());
}

// The clip entries show that the animation references are already usable while the init hook runs.
TEST_F(PopupTest, APopupMayOpenItselfWhileItWakes) {
  RecordingPopup* p = Make("Test/SelfOpening");
  EXPECT_TRUE(p->IsOpen());
  EXPECT_EQ(g_log, (std::vector<std::string>{"init", "open", "a.open", "b.open"}));
}

// Each pass reopens the same popup, so the second button is tried on one that has been closed
// before.
TEST_F(PopupTest, EitherCloseButtonClosesThePopup) {
  RecordingPopup* p = Make("Test/Closable");
  for (const char* button : {"Recording/Body/Close", "Recording/Body/Cancel"}) {
    SCOPED_TRACE(button);
    p->OpenPopup();
    p->Body()->SetActive(true);  // the test clips show nothing
    g_log.clear();
    ASSERT_TRUE(platform::ui::Click(engine(), button));
    EXPECT_FALSE(p->IsOpen());
    EXPECT_EQ(g_log, (std::vector<std::string>{"close", "a.close", "b.close"}));
  }
}

TEST_F(PopupTest, TheFactoryMakesTheCanvasAndSevenPopupsOnce) {
  UiFactory f(&assets_);
  platform::GameObject* canvas = f.MainCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->scene(), world().scenes().PersistentScene());
  EXPECT_EQ(canvas->transform()->ChildCount(), 7);
  EXPECT_TRUE(f.GetStartPopup()->IsOpen());
  EXPECT_FALSE(f.GetWinPopup()->IsOpen());
  EXPECT_FALSE(f.GetOverlayPopup()->IsOpen());
  EXPECT_EQ(f.GetStartPopup(), f.GetStartPopup());
  EXPECT_EQ(f.GetGrenadePopup(), f.GetGrenadePopup());
  EXPECT_EQ(canvas->transform()->ChildCount(), 7);
  EXPECT_EQ(f.GetWinPopup()->transform()->Parent(), canvas->transform());

  TutorPopup* tutor = f.GetTutorPopup();  // made at its first call only
  ASSERT_NE(tutor, nullptr);
  EXPECT_EQ(canvas->transform()->ChildCount(), 8);
  EXPECT_EQ(f.GetTutorPopup(), tutor);

  // Scene loads leave every popup in place, in its state.
  f.GetWinPopup()->OpenPopup();
  world().scenes().LoadScene("MainScene");
  EXPECT_TRUE(f.GetWinPopup()->IsOpen());
  EXPECT_TRUE(f.GetStartPopup()->IsOpen());
  EXPECT_EQ(f.GetTutorPopup(), tutor);
  EXPECT_EQ(canvas->transform()->ChildCount(), 8);
}

TEST_F(PopupTest, ADestroyedPopupIsMadeAnew) {
  UiFactory f(&assets_);
  // The Ref turns false once its object is gone, which a plain pointer could not show.
  platform::Ref<WinPopup> old(f.GetWinPopup());
  platform::Destroy(old->gameObject());
  Frames(1);
  EXPECT_FALSE(old);
  WinPopup* fresh = f.GetWinPopup();
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->IsOpen());
}

// The factory on data whose win popup template holds a lose popup.
class PopupKindTest : public testing_support::GameTest {
 protected:
  // The swap is done in the constructor, ahead of SetUp, so the test starts on data in which the
  // win popup's path yields an object with a LosePopup component.
  PopupKindTest() : data_("popup-kind") { data_.Write("UI/Popups/WinPopup", data_.Read("UI/Popups/LosePopup")); }
  std::string ResourceRoot() const override { return data_.Root(); }
  int LosePopups(const UiFactory& f) {
    int n = 0;
    for (platform::Transform* child : f.MainCanvas()->transform()->Children())
      n += child->gameObject()->GetComponent<LosePopup>() != nullptr;
    return n;
  }
  testing_support::DataCopy data_;
};

TEST_F(PopupKindTest, AWrongKindYieldsNothingAndIsMadeAgainAtTheNextCall) {
  AssetProvider assets;
  UiFactory f(&assets);
  ASSERT_NE(f.GetLosePopup(), nullptr);
  // The instance the factory made for its win popup stays under the canvas beside the real one.
  EXPECT_EQ(LosePopups(f), 2);
  // Each later call yields nothing again and makes one more.
  EXPECT_EQ(f.GetWinPopup(), nullptr);
  EXPECT_EQ(LosePopups(f), 3);
  EXPECT_EQ(f.GetWinPopup(), nullptr);
  EXPECT_EQ(LosePopups(f), 4);
}

}  // namespace
