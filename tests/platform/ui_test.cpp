// UI widgets headless: layout against the window, hit-testing order and blocking, clicks on release,
// fill amounts, the script's click / tap / dump-ui, and the immediate-mode labels.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/script.h"
#include "platform/test_support.h"

using namespace platform;

namespace {

// Compares the four numbers one by one with EXPECT_, so a wrong rect reports every side that is
// off, not just the first. Rects are in window pixels with y counted up from the bottom edge: y is
// the lower side and y + h the upper. The tolerance of a thousandth of a pixel only absorbs float
// rounding from the canvas scale. A failure names this function's lines, which is why looping
// callers add a SCOPED_TRACE or run few cases.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.w, w, 1e-3f);
  EXPECT_NEAR(r.h, h, 1e-3f);
}

// RequireTemplate resolves the path under the test data root that the fixture sets in SetUp, so
// this works only inside a running EngineTest.
GameObject* Spawn(const std::string& path) { return Instantiate(*Resources::RequireTemplate(path)); }

// The path is relative to the root and leaves out the root's own name, unlike the full paths that
// Path() and the click patterns use. The check is an EXPECT_ because an ASSERT_ returns without a
// value and would not compile in a function that returns a pointer; a caller therefore still gets
// the null back after the failure is recorded.
Transform* Child(GameObject* root, const std::string& path) {
  Transform* t = root->transform()->Find(path);
  EXPECT_NE(t, nullptr) << path;
  return t;
}

// Finds a component on a descendant. A missing object is reported by Child and gives null here; a
// component that is absent from an object that does exist is not reported by this helper.
template <class T>
T* Get(GameObject* root, const std::string& path) {
  Transform* t = Child(root, path);
  return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

// Counts clicks per button.
struct Clicks {
  // Button names in the order their clicks arrived. Tests clear it between steps, so each
  // comparison covers one gesture.
  std::vector<std::string> log;
  void Watch(Button* b) {
    // The name is copied into the callback, but the log is reached through this, so a Clicks
    // object must stay where it is for as long as a watched button can be clicked.
    b->OnClick([this, name = b->gameObject()->name()] { log.push_back(name); }).AddTo(b);
  }
};

class UiTest : public testing_support::EngineTest {};

}  // namespace

// The window is 540x960 and the reference 1080x1920, so both axes give a scale of 0.5 and the
// width/height match has no influence. Each expected rect is the authored one halved.
TEST_F(UiTest, LayoutPlacesWidgetsInWindowPixels) {
  GameObject* menu = Spawn("Test/UI/Menu");
  auto* canvas = menu->GetComponent<Canvas>();
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  // The canvas root covers the window; its world position is the window centre.
  EXPECT_EQ(menu->transform()->Position(), Vec3(270, 480, 0));
  // The panel keeps 20 reference units, or 10 px, free on each side: 540 - 2 * 10 = 520 wide and
  // 960 - 2 * 10 = 940 high. Its children are laid out against this rect, not against the window;
  // Close, for one, ends at 530 and 950, the panel's own top-right corner.
  ExpectRect(Get<RectTransform>(menu, "Panel")->ScreenRect(), 10, 10, 520, 940);
  ExpectRect(Get<RectTransform>(menu, "Panel/Ok")->ScreenRect(), 220, 50, 100, 50);
  ExpectRect(Get<RectTransform>(menu, "Panel/Close")->ScreenRect(), 430, 850, 100, 100);
  ExpectRect(Get<RectTransform>(menu, "Panel/Bar")->ScreenRect(), 30, 910, 200, 20);
  // A screen-space object's world position is its window pixel position (here the pivot, bottom-centre).
  EXPECT_EQ(Child(menu, "Panel/Ok")->Position(), Vec3(270, 50, 0));
}

TEST_F(UiTest, MovingTheTransformMovesTheWidgetAndItsAnchoredPosition) {
  GameObject* menu = Spawn("Test/UI/Menu");
  auto* ok = Get<RectTransform>(menu, "Panel/Ok");
  // A world position is the widget's pivot in window pixels. With the pivot at bottom-centre, x =
  // 100 puts the 100 px wide rect from 50 to 150, and y = 200 is its lower edge.
  ok->transform()->SetPosition({100, 200, 0});
  ExpectRect(ok->ScreenRect(), 50, 200, 100, 50);
  // 170 window pixels left of the anchor is 340 reference pixels; 150 up is 300.
  EXPECT_NEAR(ok->anchoredPosition().x, -340.f, 1e-3f);
  // The anchor is the middle of the panel's lower edge, at (270, 10). So y is (200 - 10) / 0.5 =
  // 380, which is the 80 units the button started with plus the 300 it was moved.
  EXPECT_NEAR(ok->anchoredPosition().y, 380.f, 1e-3f);
  // The way back: 80 units are 40 px above the panel's edge at 10, giving y = 50. The position is
  // checked without stepping a frame, so the setter has to update the transform at once.
  ok->SetAnchoredPosition({0, 80});
  EXPECT_EQ(ok->transform()->Position(), Vec3(270, 50, 0));
}

// A match of 0 takes the scale from the width and 1 from the height. The 960x960 window is the
// case that tells them apart: the width would give 960 / 1080 = 0.89, the height gives 960 / 1920
// = 0.5. Close then ends 10 px from the right edge, so it starts at 960 - 10 - 100 = 850.
TEST_F(UiTest, CanvasScalesTheReferenceToOtherWindowSizes) {
  struct Case {
    int w, h;
    float match, scale;
    Rect close;
  };
  const Case cases[] = {
      {1080, 1920, 0.5f, 1.f, {860, 1700, 200, 200}},
      {540, 960, 0.f, 0.5f, {430, 850, 100, 100}},
      // Wider than the reference: matching the height keeps the top-right anchor in the corner.
      {960, 960, 1.f, 0.5f, {850, 850, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The window size is given when an engine is constructed, so each case needs a new one. The
    // old engine must go first: a plain assignment would build the new engine while the old one
    // still existed. Every object pointer from the previous case dies with it.
    engine_.reset();
    EngineConfig cfg;
    cfg.width = c.w;
    cfg.height = c.h;
    engine_ = std::make_unique<Engine>(cfg);
    GameObject* menu = Spawn("Test/UI/Menu");
    auto* canvas = menu->GetComponent<Canvas>();
    canvas->matchWidthOrHeight = c.match;
    // The match is a plain field, so setting it moves nothing by itself. Laying out here applies
    // it without running a frame; the scale and rects below would otherwise come from the earlier
    // layout.
    UiModule::Get()->LayoutAll();
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f);
    const Rect r = Get<RectTransform>(menu, "Panel/Close")->ScreenRect();
    ExpectRect(r, c.close.x, c.close.y, c.close.w, c.close.h);
  }
}

TEST_F(UiTest, WindowResizeRelaysOutKeepingAnchors) {
  GameObject* menu = Spawn("Test/UI/Menu");
  // The new size reaches the widgets through the frame that follows. At 1080x1920 the scale is 1,
  // so Close starts at 1080 - 20 - 200 = 860, and Ok is centred on 540 with its base at 20 + 80 =
  // 100.
  Screen::SetSize(1080, 1920);
  Frames(1);
  ExpectRect(Get<RectTransform>(menu, "Panel/Close")->ScreenRect(), 860, 1700, 200, 200);
  ExpectRect(Get<RectTransform>(menu, "Panel/Ok")->ScreenRect(), 440, 100, 200, 100);
}

TEST_F(UiTest, HitTestingGoesTopmostCanvasFirstAndImagesBlock) {
  // Front is made first: hierarchy order alone would put Back on top.
  GameObject* front = Spawn("Test/UI/Front");
  GameObject* back = Spawn("Test/UI/Back");
  ASSERT_TRUE(front && back);
  struct Case {
    Vec2 at;
    // Full path from the root, so a case also tells which canvas won, not only which button name.
    const char* button;  // nullptr: the tap is blocked
    const char* why;
  };
  const Case cases[] = {
      {{135, 530}, nullptr, "an image without a button covers the top of Left"},
      {{135, 430}, "Back/Left", "an image that is no raycast target lets the tap through"},
      {{135, 580}, "Back/Wide", "the top edge of Cover is not inside it"},
      {{270, 480}, "Front/Centre", "the higher sorting order wins over hierarchy order"},
      {{405, 480}, "Back/Wide", "an override-sorting canvas with a lower order sits under Back"},
      {{405, 280}, "Front/Plain/Over", "a nested canvas without override sorts with its parent"},
      {{5, 5}, "Back/Wide", "the full-screen button catches the rest"},
      {{-5, 5}, nullptr, "outside the window"},
  };
  UiModule* ui = UiModule::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Asks the hit test directly: no press is made and no frame runs, so the cases cannot affect
    // each other.
    Button* b = ui->ButtonAt(c.at);
    if (!c.button) {
      // The message after << is evaluated only when the expectation fails, which is exactly when b
      // is not null, so b is never dereferenced as null here.
      EXPECT_EQ(b, nullptr) << b->gameObject()->Path();
    } else {
      // Has to be an ASSERT_: the next line dereferences b. A failure here ends the whole test,
      // leaving the later cases unchecked.
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->gameObject()->Path(), c.button);
    }
  }
}

TEST_F(UiTest, GroupsDisabledCanvasesAndDisabledButtonsChangeWhereTapsGo) {
  GameObject* back = Spawn("Test/UI/Back");
  GameObject* front = Spawn("Test/UI/Front");
  UiModule* ui = UiModule::Get();
  const Vec2 centre(270, 480);
  // Establishes the starting point: Front takes the tap at the centre. Each step below changes one
  // thing and, except for the last, restores it, so the steps do not add up. No frame is stepped
  // between them, so hit testing has to read these states at the time of the query.
  ASSERT_EQ(ui->ButtonAt(centre), Get<Button>(front, "Centre"));

  // A group that lets taps through: the tap falls to Back.
  auto* group = front->AddComponent<CanvasGroup>();
  group->blocksRaycasts = false;
  EXPECT_EQ(ui->ButtonAt(centre), Get<Button>(back, "Wide"));
  group->blocksRaycasts = true;

  // A disabled canvas takes nothing.
  front->GetComponent<Canvas>()->SetEnabled(false);
  EXPECT_EQ(ui->ButtonAt(centre), Get<Button>(back, "Wide"));
  front->GetComponent<Canvas>()->SetEnabled(true);

  // A disabled button component passes the tap on to a button above it; Centre has none, so its
  // image still takes the tap and nothing gets it.
  Get<Button>(front, "Centre")->SetEnabled(false);
  EXPECT_EQ(ui->ButtonAt(centre), nullptr);
  EXPECT_TRUE(ui->IsPointerOverUi(centre));
  // The label under Left's image area goes to Left itself (its text takes no taps).
  EXPECT_EQ(ui->ButtonAt({135, 400}), Get<Button>(back, "Left"));
}

TEST_F(UiTest, ClickFiresOnReleaseOverTheSameButton) {
  GameObject* back = Spawn("Test/UI/Back");
  Clicks clicks;
  // Left and Wide overlap at the first point, while only Wide lies under the second, so watching
  // both shows which one a gesture was credited to.
  clicks.Watch(Get<Button>(back, "Left"));
  clicks.Watch(Get<Button>(back, "Wide"));
  auto& in = engine().scripted();
  const Vec2 left(135, 430), wide(400, 100);

  in.PointerDown(left);
  // Scripted pointer events are handled when a frame runs. Stepping one frame after each event
  // puts press, hold and release in separate frames.
  Frames(1);
  EXPECT_TRUE(clicks.log.empty()) << "no click on the press";
  in.PointerMove(left);
  Frames(1);
  EXPECT_TRUE(clicks.log.empty()) << "no click while held";
  in.PointerUp(left);
  Frames(1);
  EXPECT_EQ(clicks.log, std::vector<std::string>{"Left"});

  clicks.log.clear();
  in.PointerDown(left);
  Frames(1);
  in.PointerUp(wide);
  Frames(1);
  EXPECT_TRUE(clicks.log.empty()) << "pressed on one button, released on another";

  // The same slide in the other direction. Together the two show that neither the button pressed
  // nor the one released on is enough by itself.
  in.PointerDown(wide);
  Frames(1);
  in.PointerUp(left);
  Frames(1);
  EXPECT_TRUE(clicks.log.empty());

  // A press and release within one frame is a click too.
  in.PointerDown(wide);
  in.PointerUp(wide);
  Frames(1);
  EXPECT_EQ(clicks.log, std::vector<std::string>{"Wide"});
}

TEST_F(UiTest, NonInteractableButtonsSwallowTapsWithoutClicking) {
  GameObject* menu = Spawn("Test/UI/Menu");
  // Close is authored as not interactable, and its rect of 430 to 530 by 850 to 950 has its centre
  // at (480, 900), the point tapped throughout.
  auto* close = Get<Button>(menu, "Panel/Close");
  int clicks = 0;
  close->OnClick([&] { ++clicks; }).AddTo(close);
  ui::Tap(engine(), {480, 900});
  EXPECT_EQ(clicks, 0);
  // The hit test still returns the button: being interactable decides whether a click fires, not
  // who receives the tap. That is how the button keeps taps from reaching what lies beneath it.
  EXPECT_EQ(UiModule::Get()->ButtonAt({480, 900}), close);
  close->interactable = true;
  ui::Tap(engine(), {480, 900});
  EXPECT_EQ(clicks, 1);
  // A group above that forbids interaction makes it non-interactable again.
  Child(menu, "Panel")->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
  EXPECT_FALSE(close->IsInteractable());
  ui::Tap(engine(), {480, 900});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ClickSubscribersRunInOrderAndMayUnsubscribeDuringAClick) {
  GameObject* menu = Spawn("Test/UI/Menu");
  auto* ok = Get<Button>(menu, "Panel/Ok");
  std::vector<int> order;
  // Declared before the second callback, which captures it by reference, and filled in only after
  // that callback is subscribed. The callback first runs on a click, by which time it holds the
  // real subscription.
  Subscription third;
  ok->OnClick([&] { order.push_back(1); });
  ok->OnClick([&] {
    order.push_back(2);
    third.Dispose();                          // a later subscriber dropped mid-click hears nothing
    ok->OnClick([&] { order.push_back(4); });  // a new one hears the next click
  });
  third = ok->OnClick([&] { order.push_back(3); });
  ASSERT_TRUE(ui::Click(engine(), "Menu/**/Ok"));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  order.clear();
  ASSERT_TRUE(ui::Click(engine(), "Menu/**/Ok"));
  // The second click runs 1 and 2, then the 4 added during the first click. The second callback
  // adds another 4 this time as well, but that one would be heard only on a third click. Disposing
  // of the third subscription again has no effect on the order.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));
}

TEST_F(UiTest, UiTapsStayVisibleToTheGamesPointerPolling) {
  GameObject* menu = Spawn("Test/UI/Menu");
  bool saw_down = false, saw_up = false;
  auto* ok = Get<Button>(menu, "Panel/Ok");
  ok->OnClick([&] {
    // Polled inside the click callback, so this checks that the release is still visible while the
    // click is being delivered. The press is polled after its frame instead, before another frame
    // replaces the input state.
    saw_up = Input::Current().GetPointerUp();
  });
  engine().scripted().PointerDown({270, 70});
  Frames(1);
  saw_down = Input::Current().GetPointerDown();
  engine().scripted().PointerUp({270, 70});
  Frames(1);
  EXPECT_TRUE(saw_down);
  EXPECT_TRUE(saw_up);
  EXPECT_EQ(Input::Current().PointerPosition(), Vec2(270, 70));
}

TEST_F(UiTest, FillAmountIsClampedAndShapesTheDrawnRect) {
  GameObject* menu = Spawn("Test/UI/Menu");
  auto* bar = Get<Image>(menu, "Panel/Bar");
  EXPECT_FLOAT_EQ(bar->fillAmount(), 0.25f);
  // The bar is 200 px wide, so the authored 0.25 draws 50 px.
  ExpectRect(bar->FilledScreenRect(), 30, 910, 50, 20);
  struct Case {
    float set, expect;
    FillMethod method;
    int origin;
    Rect drawn;
  };
  const Case cases[] = {
      {0.5f, 0.5f, FillMethod::Horizontal, 0, {30, 910, 100, 20}},
      {0.5f, 0.5f, FillMethod::Horizontal, 1, {130, 910, 100, 20}},
      {1.7f, 1.f, FillMethod::Horizontal, 0, {30, 910, 200, 20}},
      {-2.f, 0.f, FillMethod::Horizontal, 0, {30, 910, 0, 20}},
      {0.25f, 0.25f, FillMethod::Vertical, 0, {30, 910, 200, 5}},
      {0.25f, 0.25f, FillMethod::Vertical, 1, {30, 925, 200, 5}},
  };
  for (const Case& c : cases) {
    // Origin 0 grows from the left or the bottom and origin 1 from the opposite side. Half of 200
    // px from the right starts at 30 + 200 - 100 = 130; a quarter of 20 px from the top starts at
    // 910 + 20 - 5 = 925. Out-of-range amounts are clamped when set, so the getter returns 1 for
    // 1.7 and 0 for -2.
    bar->fillMethod = c.method;
    bar->fillOrigin = c.origin;
    bar->SetFillAmount(c.set);
    EXPECT_FLOAT_EQ(bar->fillAmount(), c.expect);
    const Rect r = bar->FilledScreenRect();
    ExpectRect(r, c.drawn.x, c.drawn.y, c.drawn.w, c.drawn.h);
  }
  // A simple image draws its whole rect whatever the amount.
  bar->imageType = ImageType::Simple;
  ExpectRect(bar->FilledScreenRect(), 30, 910, 200, 20);
}

TEST_F(UiTest, SpritesGiveColourAndNativeSize) {
  GameObject* menu = Spawn("Test/UI/Menu");
  auto* img = Get<Image>(menu, "Panel/Ok");
  ASSERT_NE(img->sprite, nullptr);
  img->color = Color(1, 1, 1, 0.5f);
  // The drawn colour combines the sprite's colour with the image's own. With white at half alpha,
  // red stays the sprite's 0xE0 and only the alpha drops to 0.5.
  const Color c = img->DrawColor();
  EXPECT_NEAR(c.r, 0xE0 / 255.f, 1e-5f);
  EXPECT_NEAR(c.a, 0.5f, 1e-5f);
  img->SetNativeSize();
  // The size is in reference units, so 320x120 covers 160x60 px. The bottom-centre pivot stays at
  // (270, 50), so the rect grows to both sides and upwards: 270 - 80 = 190.
  EXPECT_EQ(img->rectTransform()->size(), Vec2(320, 120));
  ExpectRect(img->rectTransform()->ScreenRect(), 190, 50, 160, 60);
}

TEST_F(UiTest, AWorldBarSeenUpCloseIsDrawnNoLargerThanItsLimit) {
  GameObject* cam = GameObject::Create("Camera");
  auto* camera = cam->AddComponent<Camera>();
  GameObject* bar = GameObject::Create("Bar");
  // The two axes are scaled differently on purpose: a limit applied to each axis separately would
  // give (0.8, 0.8) up close and distort the bar, which equal scales could not show.
  bar->transform()->SetLocalScale({0.01f, 0.02f, 0.01f});
  auto* canvas = bar->AddComponent<Canvas>();
  canvas->renderMode = RenderMode::WorldSpace;
  auto* rt = bar->AddComponent<RectTransform>();
  rt->SetSizeDelta({100, 20});
  Frames(1);
  // 960 px over 2 * depth * tan(30°) metres of view.
  auto unlimited = [](float depth, float scale) { return 960.f / (2.f * depth * std::tan(30.f * math::kDeg2Rad)) * scale; };
  struct Case {
    float limit, depth;
    Vec2 expected;
  };
  // At 40 m the larger axis is 960 / 46.19 * 0.02 = 0.42 pixels per unit, under the limit of 0.8,
  // so nothing changes. At 10 m it would be 1.66 and is cut to 0.8, and the other axis goes from
  // 0.83 to 0.4 by the same factor. A limit of 0 means no limit.
  for (const Case& c : {Case{0.f, 2.f, {unlimited(2, 0.01f), unlimited(2, 0.02f)}},
                        Case{0.8f, 40.f, {unlimited(40, 0.01f), unlimited(40, 0.02f)}},
                        // Up close the larger side meets the limit and the other keeps its proportion.
                        Case{0.8f, 10.f, {0.4f, 0.8f}}, Case{0.8f, 2.f, {0.4f, 0.8f}}}) {
    canvas->maxPixelsPerUnit = c.limit;
    const Vec2 k = canvas->PixelsPerUnit(*camera, c.depth);
    EXPECT_NEAR(k.x, c.expected.x, 1e-4f) << "limit " << c.limit << " at " << c.depth << " m";
    EXPECT_NEAR(k.y, c.expected.y, 1e-4f) << "limit " << c.limit << " at " << c.depth << " m";
    // Its rect on screen (what the UI dump reports) is the one drawn, around its origin.
    bar->transform()->SetPosition({0, 0, c.depth});
    // The 100x20 bar at the limit is 100 * 0.4 = 40 px by 20 * 0.8 = 16 px. It lies straight ahead
    // of the camera, so its centre stays at the window's centre at every depth.
    const Rect r = rt->ScreenRect();
    EXPECT_NEAR(r.w, 100 * c.expected.x, 1e-2f) << "limit " << c.limit << " at " << c.depth << " m";
    EXPECT_NEAR(r.h, 20 * c.expected.y, 1e-2f) << "limit " << c.limit << " at " << c.depth << " m";
    EXPECT_NEAR(r.center().x, 270.f, 1e-2f);
    EXPECT_NEAR(r.center().y, 480.f, 1e-2f);
  }
}

TEST_F(UiTest, WorldSpaceBarKeepsItsStateAndProjectsThroughItsCamera) {
  GameObject* cam = GameObject::Create("Camera");
  cam->AddComponent<Camera>();
  cam->transform()->SetPosition({0, 0, -10});
  GameObject* unit = GameObject::Create("Unit");
  GameObject* bar = GameObject::Create("Bar", unit->transform());
  bar->transform()->SetLocalPosition({0, 2, 0});
  bar->transform()->SetLocalScale(Vec3(0.01f));
  auto* canvas = bar->AddComponent<Canvas>();
  canvas->renderMode = RenderMode::WorldSpace;
  bar->AddComponent<RectTransform>()->SetSizeDelta({100, 20});
  GameObject* fill = GameObject::Create("Fill", bar->transform());
  auto* rt = fill->AddComponent<RectTransform>();
  // Stretched anchors with a zero size delta make the fill exactly as large as its parent, so the
  // 100x20 expected below comes from the bar.
  rt->SetAnchors({0, 0}, {1, 1});
  rt->SetSizeDelta({0, 0});
  auto* image = fill->AddComponent<Image>();
  image->imageType = ImageType::Filled;
  Frames(1);
  // Its own transform places it: layout leaves the root's position alone.
  EXPECT_EQ(bar->transform()->Position(), Vec3(0, 2, 0));
  EXPECT_EQ(rt->size(), Vec2(100, 20));

  canvas->SetWorldCamera(cam->GetComponent<Camera>());
  image->SetFillAmount(0.4f);
  // The canvas is switched off before the frame to show that its children keep their state and can
  // still be measured while it is disabled.
  canvas->SetEnabled(false);
  Frames(1);
  EXPECT_FALSE(canvas->enabled());
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.4f);
  // 1 m wide at 10 m: the view is 2 * 10 * tan(30°) * aspect = 6.495 m wide over 540 px.
  const Rect r = rt->ScreenRect();
  EXPECT_NEAR(r.w, 540.f / 6.4952f, 0.05f);
  EXPECT_NEAR(r.center().x, 270.f, 1e-3f);
  // The bar is 2 m above the camera's axis, so it must appear in the upper half, y counting
  // upwards.
  EXPECT_GT(r.center().y, 480.f);
  // World-space canvases take no taps.
  EXPECT_EQ(UiModule::Get()->Raycast(r.center()), nullptr);
}

TEST_F(UiTest, PathPatterns) {
  // A single star stands for exactly one path segment, or for part of one, and does not cross a
  // slash; a double star stands for any number of segments, including none. A pattern must cover
  // the whole path, so a matching prefix is not enough.
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  const Case cases[] = {
      {"Menu/Panel/Ok", "Menu/Panel/Ok", true},   {"Menu/*/Ok", "Menu/Panel/Ok", true},
      {"Menu/*/Ok", "Menu/Ok", false},            {"Menu/**/Ok", "Menu/Ok", true},
      {"Menu/**/Ok", "Menu/A/B/C/Ok", true},      {"**/Ok", "Ok", true},
      {"**", "Menu/Panel", true},                 {"Menu/Pa*/O?", "Menu/Panel/O?", true},
      {"Menu/Panel/Ok", "Menu/Panel/Okay", false}, {"Menu/*", "Menu/Panel/Ok", false},
      {"Item*", "Item12", true},                  {"*Button", "StartButton", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::MatchPath(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
}

// Thousands of "**" against a deep path: each name is one step over the pattern's segments, where
// trying every way to split the path among the "**" would never end.
TEST_F(UiTest, ManyDoubleStarsMatchInOnePass) {
  const auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Sixty segments named A. The failing cases matter most, since a search that backtracks gives up
  // only after trying every split: 1000 required A's cannot fit in 60, and 61 fail by just one
  // because the final Ok does not begin with an A.
  const std::string deep = repeat("A/", 60);
  struct Case {
    std::string pattern, path;
    bool match;
  };
  const Case cases[] = {
      {repeat("**/", 2000) + "Ok", deep + "Ok", true},
      {repeat("**/", 2000) + "Ok", deep + "Nope", false},
      {repeat("**/A/", 1000) + "Ok", deep + "Ok", false},  // more A's asked for than the path has
      {repeat("**/A/", 30) + "**/Ok", deep + "Ok", true},
      {repeat("**/A*/", 61) + "Ok", deep + "Ok", false},
      {"Menu/" + repeat("**/", 500) + "Panel/" + repeat("**/", 500) + "Ok", "Menu/Panel/Ok", true},
      {repeat("*/", 60) + "Ok", deep + "Ok", true},
  };
  // Only the first 40 characters are printed, since the longest pattern runs to about 6000.
  for (const Case& c : cases) EXPECT_EQ(ui::MatchPath(c.pattern, c.path), c.match) << c.pattern.substr(0, 40);
}

TEST_F(UiTest, ScriptClickTapAndDumpReachTheSameHitTesting) {
  GameObject* menu = Spawn("Test/UI/Menu");
  Spawn("Test/UI/Back");  // sort order 0, under the menu
  int ok = 0;
  Get<Button>(menu, "Panel/Ok")->OnClick([&] { ++ok; });
  const std::string dump_file = (std::filesystem::temp_directory_path() / "convoy_ui_dump.json").string();
  app::ScriptRunner runner(app::Script::Parse(
      "click Menu/**/Ok\n"
      "frames 1\n"
      "tap 270 70\n"
      "frames 1\n"
      "click **/Close\n",
      "test.script"));
  // The Close button is not interactable, so the third command fails naming its line.
  try {
    // The runner gets its turn before each frame, so a scripted click is handled by the step that
    // follows. The bound of 20 keeps a script that never finishes from hanging the test.
    for (int i = 0; i < 20 && !runner.Finished(); ++i) {
      runner.BeforeFrame(engine());
      engine().Step();
    }
    FAIL() << "click on a non-interactable button should fail";
  } catch (const app::ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("test.script:5"), std::string::npos) << e.what();
  }
  // One click came from the path command and one from the tap at (270, 70), which lies inside Ok's
  // 220 to 320 by 50 to 100.
  EXPECT_EQ(ok, 2);

  ASSERT_TRUE(Automation::Get().dump_ui);
  std::string err;
  ASSERT_TRUE(Automation::Get().dump_ui(dump_file, &err)) << err;
  std::ifstream in(dump_file);
  const json dump = json::parse(in);
  std::filesystem::remove(dump_file);
  ASSERT_TRUE(dump.is_array());
  // Returns a copy of the matching entry. ADD_FAILURE is used because it does not return, unlike
  // FAIL, which cannot be used in a lambda that returns a value.
  auto find = [&](const std::string& path) -> json {
    for (const auto& e : dump)
      if (e["path"] == path) return e;
    ADD_FAILURE() << "no " << path << " in the dump";
    return json::object();
  };
  const json okj = find("Menu/Panel/Ok");
  EXPECT_EQ(okj["kind"], "Button");
  EXPECT_EQ(okj["active"], true);
  EXPECT_EQ(okj["enabled"], true);
  EXPECT_EQ(okj["interactable"], true);
  EXPECT_EQ(okj["text"], "OK");
  EXPECT_EQ(okj["sprite"], "Test/UI/ButtonSprite");
  EXPECT_EQ(okj["rect"], json({220.0, 50.0, 100.0, 50.0}));
  EXPECT_EQ(find("Menu/Panel/Close")["interactable"], false);
  EXPECT_EQ(find("Menu/Panel/Bar")["fill"], 0.25);
  EXPECT_EQ(find("Menu/Panel/Ok/Label")["kind"], "Text");
  EXPECT_EQ(find("Menu")["kind"], "Canvas");
  EXPECT_EQ(find("Menu")["rect"], json({0.0, 0.0, 540.0, 960.0})) << "a root canvas covers the window";
  EXPECT_TRUE(find("Menu")["fill"].is_null());

  // Inactive widgets are listed too.
  Child(menu, "Panel/Ok")->gameObject()->SetActive(false);
  const json again = UiModule::Get()->Dump();
  // Stays false both when the label is absent and when it is listed as active, so one check covers
  // both. Only the parent was deactivated, so the dump has to report the state inherited through
  // the hierarchy.
  bool listed = false;
  for (const auto& e : again)
    if (e["path"] == "Menu/Panel/Ok/Label") listed = e["active"] == false;
  EXPECT_TRUE(listed);
  EXPECT_FALSE(Automation::Get().find_button("Menu/**/Ok"));
}

TEST_F(UiTest, PauseDropsAHeldPressAndComponentsHearIt) {
  struct PauseProbe : Component {
    std::vector<bool> heard;
    void OnApplicationPause(bool paused) override { heard.push_back(paused); }
  };
  GameObject* menu = Spawn("Test/UI/Menu");
  auto* probe = menu->AddComponent<PauseProbe>();
  int clicks = 0;
  Get<Button>(menu, "Panel/Ok")->OnClick([&] { ++clicks; });
  engine().scripted().PointerDown({270, 70});
  Frames(1);
  // Pausing and resuming both happen between two frames, with the press still held. The release
  // afterwards is over the same button and would count as a click if the press had survived.
  world().SetPaused(true);  // the window was minimised with the finger down
  world().SetPaused(false);
  engine().scripted().PointerUp({270, 70});
  Frames(1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(probe->heard, (std::vector<bool>{true, false}));
}

TEST_F(UiTest, ImmediateLabelsAreRecordedEachFrame) {
  struct FpsLabel : GuiBehaviour {
    int frames = 0;
    // The counter goes up once per call, so the text shows how often OnGUI ran: two frames must
    // give exactly 2.
    void OnGUI() override { gui::Label("FPS: " + std::to_string(++frames), {50, true}); }
  };
  GameObject* go = GameObject::Create("Fps");
  auto* label = go->AddComponent<FpsLabel>();
  Frames(2);
  EXPECT_EQ(gui::LastLabel(), "FPS: 2");
  const auto& last = UiModule::Get()->LastFrameLabels();
  // One label after two frames: the list is replaced each frame, not added to.
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].style.fontSize, 50);
  EXPECT_TRUE(last[0].style.bold);
  // The layout column starts at the top-left corner.
  EXPECT_NEAR(last[0].rect.y + last[0].rect.h, 960.f - 4.f, 1e-3f);
  EXPECT_NEAR(last[0].rect.x, 4.f, 1e-3f);
  label->SetEnabled(false);
  Frames(1);
  // With the label disabled, the frame's list is empty, while LastLabel keeps the last text that
  // was drawn.
  EXPECT_TRUE(UiModule::Get()->LastFrameLabels().empty());
  EXPECT_EQ(gui::LastLabel(), "FPS: 2");
}

TEST_F(UiTest, APopupMovedUnderTheMainCanvasKeepsItsPlaceAndSortsByItsOwnOrder) {
  // As the UI factory does: the main canvas, then a popup made on its own and moved under it.
  GameObject* main_canvas = Spawn("Test/UI/Back");
  GameObject* popup = Spawn("Test/UI/Popup");
  auto* resume = Get<RectTransform>(popup, "Body/Resume");
  // Measured while the popup is still a root canvas, as the reference for the comparison after it
  // has been moved.
  const Rect before = resume->ScreenRect();
  ExpectRect(before, 170, 295, 200, 70);
  popup->transform()->SetParent(main_canvas->transform(), true);
  popup->GetComponent<Canvas>()->overrideSorting = true;
  EXPECT_FALSE(popup->GetComponent<Canvas>()->isRootCanvas());
  Frames(1);
  // Under the main canvas the popup must not have its scale applied twice. A local position of
  // zero and a local scale of one mean that it takes both from its parent, and the button's rect
  // is unchanged.
  EXPECT_EQ(popup->transform()->LocalPosition(), Vec3(0));
  EXPECT_EQ(popup->transform()->LocalScale(), Vec3(1));
  ExpectRect(resume->ScreenRect(), before.x, before.y, before.w, before.h);

  // Its body shows through its open clip; then its button is on top of the main canvas's.
  popup->GetComponent<Animation>()->Play("Open");
  engine().RunFor(0.6);
  EXPECT_EQ(UiModule::Get()->ButtonAt(before.center()), resume->gameObject()->GetComponent<Button>());
  // No frame is stepped: the order is read at the next query. At -5 the popup sorts below the main
  // canvas even though it is its child, so the tap goes to Wide.
  popup->GetComponent<Canvas>()->sortingOrder = -5;
  EXPECT_EQ(UiModule::Get()->ButtonAt(before.center()), Get<Button>(main_canvas, "Wide"));
}

TEST_F(UiTest, TheDocumentedExampleOpensAndClosesItsPopupThroughClips) {
  GameObject* hud = Spawn("Test/UI/Example");
  auto* popup = Get<Animation>(hud, "PausePopup");
  GameObject* body = Child(hud, "PausePopup/Body")->gameObject();
  Get<Button>(hud, "PauseButton")->OnClick([popup] { popup->Play("Open"); });
  Get<Button>(hud, "PausePopup/Body/ResumeButton")->OnClick([popup] { popup->Play("Close"); });

  // Ends in a false result, not an exception, so a click on a hidden button can be tested
  // directly. It also shows that the popup starts closed.
  EXPECT_FALSE(ui::Click(engine(), "MainCanvas/**/ResumeButton")) << "the body is hidden";
  ASSERT_TRUE(ui::Click(engine(), "MainCanvas/PauseButton"));
  // The click only starts the clip. The time run here lets it reach its end, where the body is
  // active and fully opaque.
  engine().RunFor(0.3);
  EXPECT_TRUE(body->activeInHierarchy());
  EXPECT_NEAR(body->GetComponent<CanvasGroup>()->alpha, 1.f, 1e-5f);
  // The popup's body covers the pause button now: a tap there hits the body's image.
  EXPECT_EQ(UiModule::Get()->ButtonAt(Get<Button>(hud, "PauseButton")->ScreenRect().center()), nullptr);
  // The single star stands for PausePopup. This click can succeed only because the first clip made
  // the body active.
  ASSERT_TRUE(ui::Click(engine(), "MainCanvas/*/Body/ResumeButton"));
  engine().RunFor(0.3);
  // The closing clip must switch the body itself off, not just fade it: while active, its image
  // would go on blocking the pause button, which the last check finds reachable again.
  EXPECT_FALSE(body->activeSelf());
  EXPECT_EQ(UiModule::Get()->ButtonAt(Get<Button>(hud, "PauseButton")->ScreenRect().center()),
            Get<Button>(hud, "PauseButton"));
}
