// Legacy clips: sampling over time in scaled time after LateUpdate, wrap modes, the track kinds,
// clips authored in templates and clip assets, and the messages bad clip data gives.
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

// cube_ points at the child of the latest mover, so a second MakeMover call in one test redirects
// CubeX() to the new cube.
class ClipsTest : public testing_support::EngineTest {
 protected:
  // An object with a child "Cube" and an Animation holding one clip that moves Cube's x from 0 to 10
  // over 1 s.
  Animation* MakeMover(ClipWrap wrap) {
    GameObject* root = GameObject::Create("Mover");
    cube_ = GameObject::Create("Cube", root->transform());
    auto clip = std::make_shared<AnimationClip>("Move", wrap);
    // Two keys with straight interpolation between them make x = 10 * t, so the expected values
    // below can be read off the clip time: t = 0.3 gives x = 3.
    clip->AddTrack("Cube", ClipProperty::Position, {{0.f, Vec3(0)}, {1.f, Vec3(10, 0, 0)}});
    auto* anim = root->AddComponent<Animation>();
    // Switched off so that each test picks the moment the clip starts by calling Play itself.
    anim->playAutomatically = false;
    anim->AddClip(clip);
    return anim;
  }
  float CubeX() const { return cube_->transform()->LocalPosition().x; }
  // A plain pointer that does not notice destruction: it must not be read after its object is gone
  // until MakeMover has set it again.
  GameObject* cube_ = nullptr;
};

}  // namespace

// The first step after Play shows t = 0, so entry i of xs is the pose at i * 0.25 s. Entry 5 is t
// = 1.25: Loop wraps it to 0.25 and x = 2.5, PingPong mirrors it to 0.75 and x = 7.5, while Once
// and Clamp hold the last key at 10.
TEST_F(ClipsTest, SamplingOverTimeFollowsTheWrapMode) {
  struct Case {
    ClipWrap wrap;
    // x after each frame of 0.25 s, the first frame showing the first pose.
    std::vector<float> xs;
    // The only thing that tells Once from Clamp here: both end on the same pose, but Once stops
    // and Clamp goes on counting as playing.
    bool playing_at_end;
  };
  const Case cases[] = {
      {ClipWrap::Once, {0, 2.5f, 5, 7.5f, 10, 10, 10}, false},
      {ClipWrap::Clamp, {0, 2.5f, 5, 7.5f, 10, 10, 10}, true},
      {ClipWrap::Loop, {0, 2.5f, 5, 7.5f, 0, 2.5f, 5}, true},
      {ClipWrap::PingPong, {0, 2.5f, 5, 7.5f, 10, 7.5f, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumName(c.wrap));
    Animation* anim = MakeMover(c.wrap);
    ASSERT_TRUE(anim->Play("Move"));
    EXPECT_EQ(CubeX(), 0.f) << "nothing is sampled before the animation phase";
    for (size_t i = 0; i < c.xs.size(); ++i) {
      engine().Step(0.25);
      EXPECT_NEAR(CubeX(), c.xs[i], 1e-4f) << "frame " << i;
    }
    EXPECT_EQ(anim->isPlaying(), c.playing_at_end);
    EXPECT_EQ(anim->IsPlaying("Move"), c.playing_at_end);
    // Destruction waits for the end of the frame, so the frame that follows clears this mover away
    // before the next case builds another one with the same names.
    Destroy(anim->gameObject());
    Frames(1);
  }
}

TEST_F(ClipsTest, AClipPlaysOnceToItsEndEvenWhenFramesOvershoot) {
  Animation* anim = MakeMover(ClipWrap::Once);
  anim->Play("Move");
  engine().Step(0.3);  // first pose
  // The first step used up no clip time, so this one lands on t = 0.3 rather than 0.6.
  engine().Step(0.3);
  EXPECT_NEAR(CubeX(), 3.f, 1e-4f);
  engine().Step(0.3);
  engine().Step(0.3);  // t = 0.9
  engine().Step(0.3);  // t = 1.2: the last pose, exactly, then it stops
  EXPECT_NEAR(CubeX(), 10.f, 1e-5f);
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(ClipsTest, ClipsRunInScaledTimeAndOverrideLateUpdate) {
  // Writes x = -1 in each LateUpdate. If clips were sampled earlier in the frame, the checks would
  // see -1 instead of the clip's value.
  struct LateWriter : Component {
    Transform* target = nullptr;
    void LateUpdate() override { target->SetLocalPosition({-1, 0, 0}); }
  };
  Animation* anim = MakeMover(ClipWrap::Clamp);
  anim->gameObject()->AddComponent<LateWriter>()->target = cube_->transform();
  anim->Play("Move");
  engine().Step(0.25);
  engine().Step(0.25);
  EXPECT_NEAR(CubeX(), 2.5f, 1e-4f) << "the clip is sampled after LateUpdate";
  // The pose must hold at t = 0.25 with LateWriter still attached, so a frame without progress
  // must not let its -1 show through.
  Time::SetTimeScale(0.f);
  engine().Step(0.25);
  EXPECT_NEAR(CubeX(), 2.5f, 1e-4f) << "no scaled time, no progress";
  // 0.125 s at double speed is 0.25 s of clip time, which takes t from 0.25 to 0.5 and x to 5.
  Time::SetTimeScale(2.f);
  engine().Step(0.125);
  EXPECT_NEAR(CubeX(), 5.f, 1e-4f);
  // The scale is set through the static Time class and not on an object of this test, so it is put
  // back by hand.
  Time::SetTimeScale(1.f);
}

TEST_F(ClipsTest, PlayRestartsAndStopAndDisableFreezeThePose) {
  Animation* anim = MakeMover(ClipWrap::Loop);
  anim->Play("Move");
  engine().Step(0.25);
  engine().Step(0.25);
  // Called at t = 0.25 while the clip is still playing. Without the restart the next step would
  // show x = 5; with it the step shows the first pose again.
  anim->Play("Move");  // from the start again
  engine().Step(0.25);
  EXPECT_NEAR(CubeX(), 0.f, 1e-4f);
  engine().Step(0.25);
  // Stopped at t = 0.25. The following step would have moved the cube to 5, so 2.5 shows that the
  // pose is neither advanced nor reset.
  anim->Stop();
  engine().Step(0.25);
  EXPECT_NEAR(CubeX(), 2.5f, 1e-4f);
  // After Stop, playing begins at t = 0 again, so two steps are needed to bring the cube back to
  // 2.5 before disabling is tried.
  anim->Play("Move");
  engine().Step(0.25);
  engine().Step(0.25);
  anim->SetEnabled(false);
  EXPECT_FALSE(anim->isPlaying());
  engine().Step(0.25);
  EXPECT_NEAR(CubeX(), 2.5f, 1e-4f);
  EXPECT_FALSE(anim->Play("Missing"));
}

// Puts several kinds of track in one clip and applies them by hand with SetTime and Sample, so no
// frame has to run and the expected values depend on the chosen time alone.
TEST_F(ClipsTest, TrackKinds) {
  GameObject* root = GameObject::Create("Root");
  GameObject* panel = GameObject::Create("Panel", root->transform());
  GameObject* icon = GameObject::Create("Icon", panel->transform());
  auto* image = icon->AddComponent<Image>();
  auto* text = panel->AddComponent<Text>();
  GameObject* grouped = GameObject::Create("Grouped", root->transform());
  auto* group = grouped->AddComponent<CanvasGroup>();
  auto* grouped_image = grouped->AddComponent<Image>();

  auto clip = std::make_shared<AnimationClip>("All");
  // One-number kinds such as Active and Alpha still take Vec3 keys. Here all three components are
  // equal, so the test does not pin down which of them is read.
  clip->AddTrack("Panel", ClipProperty::Active, {{0.f, Vec3(1)}, {0.5f, Vec3(0)}})
      .AddTrack("Panel", ClipProperty::Alpha, {{0.f, Vec3(0)}, {1.f, Vec3(1)}})
      .AddTrack("Grouped", ClipProperty::Alpha, {{0.f, Vec3(1)}, {1.f, Vec3(0)}})
      .AddTrack("", ClipProperty::Scale, {{0.f, Vec3(1)}, {1.f, Vec3(2)}})
      .AddTrack("Grouped", ClipProperty::Rotation, {{0.f, Vec3(0)}, {1.f, Vec3(0, 90, 0)}});
  auto* anim = root->AddComponent<Animation>();
  anim->playAutomatically = false;
  anim->AddClip(clip);
  anim->Play("All");
  // A quarter of the way through the 1 s tracks: rising alpha is 0.25, falling alpha 1 - 0.25 =
  // 0.75, scale 1 + 0.25 = 1.25 and rotation 90 * 0.25 = 22.5 degrees.
  anim->SetTime(0.25f);
  anim->Sample();
  EXPECT_TRUE(panel->activeSelf()) << "active holds its key until the next";
  EXPECT_NEAR(text->color.a, 0.25f, 1e-5f);
  EXPECT_NEAR(image->color.a, 0.25f, 1e-5f) << "alpha reaches every graphic below the target";
  EXPECT_NEAR(group->alpha, 0.75f, 1e-5f) << "a canvas group takes the alpha instead";
  // The image beside the canvas group keeps its own alpha; fading both would apply the track
  // twice.
  EXPECT_EQ(grouped_image->color.a, 1.f);
  EXPECT_NEAR(root->transform()->LocalScale().x, 1.25f, 1e-5f);
  EXPECT_NEAR(grouped->transform()->LocalEulerAngles().y, 22.5f, 1e-3f);
  // Exactly on the second Active key: a key counts from its own time onward, so the panel is
  // already off.
  anim->SetTime(0.5f);
  anim->Sample();
  EXPECT_FALSE(panel->activeSelf());
}

TEST_F(ClipsTest, PositionTracksMoveUiObjectsByAnchoredPosition) {
  GameObject* popup = Instantiate(*Resources::RequireTemplate("Test/UI/Popup"));
  // Held as a RectTransform because the track has to show up in its anchored position; the local
  // position of a plain Transform is covered by the mover tests.
  auto* title = popup->transform()->Find("Body/Title")->gameObject()->GetComponent<RectTransform>();
  auto clip = std::make_shared<AnimationClip>("Slide");
  clip->AddTrack("Body/Title", ClipProperty::Position, {{0.f, Vec3(0, 300, 0)}, {1.f, Vec3(200, 300, 0)}});
  auto* anim = popup->GetComponent<Animation>();
  anim->AddClip(clip);
  anim->Play("Slide");
  // Halfway between the keys x = 0 and x = 200, so x = 100, while y is 300 in both keys and stays
  // put.
  anim->SetTime(0.5f);
  anim->Sample();
  EXPECT_NEAR(title->anchoredPosition().x, 100.f, 1e-4f);
  EXPECT_NEAR(title->anchoredPosition().y, 300.f, 1e-4f);
  // 100 reference pixels right of the centre is 50 window pixels.
  EXPECT_NEAR(title->transform()->Position().x, 320.f, 1e-3f);
}

// Follows one popup through opening and closing. Both clips come from the template, so the times
// and values checked here have to be changed together with that data.
TEST_F(ClipsTest, APopupOpensAndClosesThroughItsTemplateClips) {
  GameObject* popup = Instantiate(*Resources::RequireTemplate("Test/UI/Popup"));
  auto* anim = popup->GetComponent<Animation>();
  GameObject* body = popup->transform()->Find("Body")->gameObject();
  auto* group = body->GetComponent<CanvasGroup>();
  ASSERT_EQ(anim->GetClipCount(), 3);
  EXPECT_EQ(anim->DefaultClip()->clipName(), "Open");
  EXPECT_FALSE(anim->isPlaying()) << "playAutomatically is off";
  ASSERT_NE(anim->GetClip("Pulse"), nullptr) << "a clip asset is named by its file";
  EXPECT_EQ(anim->GetClip("Pulse")->wrapMode, ClipWrap::Loop);

  // The button cannot be found while the popup is closed, although the popup is already
  // instantiated; the same search succeeds once Open has finished.
  EXPECT_FALSE(Automation::Get().find_button("Popup/**/Resume"));
  ASSERT_TRUE(anim->Play());
  // This step shows the pose at t = 0: body switched on, scale at 0.5 and alpha still 0. The next
  // ones show t = 0.25 and t = 0.5, by which time Open has ended.
  engine().Step(0.25);
  EXPECT_TRUE(body->activeInHierarchy());
  EXPECT_NEAR(body->transform()->LocalScale().x, 0.5f, 1e-5f);
  EXPECT_NEAR(group->alpha, 0.f, 1e-5f);
  engine().Step(0.25);
  EXPECT_NEAR(group->alpha, 0.5f, 1e-5f);
  engine().Step(0.25);
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_NEAR(body->transform()->LocalScale().x, 1.f, 1e-5f);
  EXPECT_TRUE(Automation::Get().find_button("Popup/**/Resume"));

  ASSERT_TRUE(anim->Play("Close"));
  // Close is stepped in halves of its fade: t = 0, then 0.125 with alpha at 0.5, then 0.25, where
  // it ends.
  engine().Step(0.125);
  EXPECT_TRUE(body->activeSelf());
  engine().Step(0.125);
  EXPECT_NEAR(group->alpha, 0.5f, 1e-5f);
  engine().Step(0.125);
  EXPECT_FALSE(body->activeSelf()) << "the close clip hides the body at its end";
  EXPECT_FALSE(anim->isPlaying());
  // The Animation sits on the popup and not on the body. Deactivating its own object would stop
  // it, as the next test shows for any enable and disable.
  EXPECT_TRUE(popup->activeSelf()) << "the popup's own object stays active";
}

TEST_F(ClipsTest, PlayAutomaticallyPlaysTheDefaultClipOnEveryEnable) {
  GameObject* root = GameObject::Create("Root");
  // Kept inactive while it is put together: on an active object AddComponent enables the component
  // at once, before there is a clip to play.
  root->SetActive(false);
  auto* anim = root->AddComponent<Animation>();
  auto clip = std::make_shared<AnimationClip>("Spin", ClipWrap::Loop);
  clip->AddTrack("", ClipProperty::Rotation, {{0.f, Vec3(0)}, {1.f, Vec3(0, 360, 0)}});
  // No clip is named as the default; the only one added serves as it, which the check for "Spin"
  // relies on.
  anim->AddClip(clip);
  root->SetActive(true);
  EXPECT_TRUE(anim->IsPlaying("Spin"));
  root->SetActive(false);
  EXPECT_FALSE(anim->isPlaying());
  root->SetActive(true);
  EXPECT_TRUE(anim->IsPlaying("Spin"));
}

TEST_F(ClipsTest, BadClipDataIsReportedWithFileAndPath) {
  const auto errors = Resources::Check("Test/Clips/Broken");
  // Joined into one string so that the checks depend neither on the order nor on the number of
  // messages.
  std::string all;
  for (const auto& e : errors) all += e + "\n";
  EXPECT_NE(all.find("Broken.json: /wrapMode: unknown value \"Sometimes\""), std::string::npos) << all;
  EXPECT_NE(all.find("/tracks/0/scale/1: keys must be in increasing time order"), std::string::npos) << all;
  EXPECT_NE(all.find("/tracks/1/colour: unknown track property \"colour\""), std::string::npos) << all;
  EXPECT_NE(all.find("/tracks/2/position/0/1: expected a number at index 2"), std::string::npos) << all;
  // Bad data gives no clip at all, not one holding the tracks that could be read.
  EXPECT_EQ(Resources::Load<AnimationClip>("Test/Clips/Broken"), nullptr);
}

// Calls the codec directly, without a file; "inline.json" is just the name handed to the context.
TEST_F(ClipsTest, InlineClipsNeedANameAndKnownFields) {
  std::vector<std::string> errors;
  LoadContext ctx("inline.json", &errors);
  ClipHandle h;
  FieldCodec<ClipHandle>::Read(json::parse(R"({"length": 1, "loop": true, "tracks": []})"), h, ctx);
  // Exactly two messages, so "length" and the empty "tracks" list are accepted.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("/loop: unknown clip field \"loop\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("an inline clip needs a \"name\""), std::string::npos) << errors[1];
  // The context still points at this vector, so old messages must go before the next read is
  // counted.
  errors.clear();
  // A JSON string in place of an object is taken as the path of a clip asset.
  FieldCodec<ClipHandle>::Read(json::parse(R"("Test/Clips/Nowhere")"), h, ctx);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no resource \"Test/Clips/Nowhere\""), std::string::npos) << errors[0];
}
