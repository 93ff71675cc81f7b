// Level props: the hostage cage (its glow, the tap that opens it once, the hostage running off), the
// billboard, the spinner, the drifting light cookie and the demo win / lose button.
#include <cmath>

#include "combat/ai/ai_hostage.h"
#include "level/props/cage.h"
#include "level/props/props.h"
#include "level_game.h"
#include "platform/animation/animation.h"
#include "platform/animation/particles.h"
#include "platform/render/camera.h"
#include "platform/ui/ui_module.h"
#include "ui/ui_factory.h"

using namespace game;
using platform::Vec3;

namespace {

// The cage template's glow colours and pulse rate.
constexpr float kBlinkFreq = 0.8f;
const platform::Color kMin{0.05f, 0.05f, 0.02f, 1}, kMax{0.9f, 0.75f, 0.2f, 1};

// Alpha is left out of the comparison: only red, green and blue are held to the tolerance, each on
// its own, and `what` names the moment in the failure text.
void ExpectColorNear(const platform::Color& a, const platform::Color& b, float tol, const char* what) {
  EXPECT_NEAR(a.r, b.r, tol) << what;
  EXPECT_NEAR(a.g, b.g, tol) << what;
  EXPECT_NEAR(a.b, b.b, tol) << what;
}

// Looks the material up by its resource path instead of asking a cage for it, so the tests see the
// glow only because the cage writes its pulse into that shared material.
platform::Color Glow() { return platform::Resources::Require<platform::Material>("Materials/Cage")->GetColor("_Emission"); }

// The yaw of a transform's forward direction, in degrees.
float Yaw(platform::Transform* t) {
  const Vec3 f = t->Forward();
  // Zero along +Z and 90 along +X. The result lies between -180 and 180 and jumps at the seam, so
  // callers must wrap a difference of two yaws before they compare it.
  return std::atan2(f.x, f.z) * platform::math::kRad2Deg;
}

// Props placed alone, with no level around them. A test that needs the truck, the main camera of a
// level or the card counts uses CageInLevelTest instead.
class PropsTest : public testing_support::GameTest {
 protected:
  double Now() { return world().time().time; }
};

// At 0.8 pulse units a second one unit lasts 1.25 s, so the glow is dim at 0 s, bright at 1.25 s
// and dim again at 2.5 s.
TEST_F(PropsTest, ACageGlowsInATriangleWaveFromItsDimToItsBrightColour) {
  platform::Instantiate(*platform::Resources::RequireTemplate("Props/Cage"));
  Frames(1);
  ExpectColorNear(Glow(), kMin, 0.03f, "first frame: dim");
  // Runs up to a moment on the world clock, not for a length of time: the frame already played is
  // taken off, so the check falls on the peak at 1.25 s. The next wait ends at 2.5 s in the same
  // way.
  RunFor(1 / kBlinkFreq - Now());
  ExpectColorNear(Glow(), kMax, 0.03f, "one pulse unit in: bright");
  RunFor(2 / kBlinkFreq - Now());
  ExpectColorNear(Glow(), kMin, 0.03f, "two units in: dim again");
}

// At speed 1 the spinner makes 50 degrees a second, 1 degree in each 0.02 s step. The tolerance of
// 1.01 lets one step more or less fall inside the measured time. A second spin running beside the
// first would give about 100 degrees and fail.
TEST_F(PropsTest, ASpinnerTurnsItsSpeedTimesFiftyDegreesASecondAndStartsOnce) {
  auto* radar = platform::Instantiate(*platform::Resources::RequireTemplate("Props/Radar"));
  auto* spin = radar->GetComponentInChildren<RotateObject>();
  platform::Transform* head = radar->transform()->Find("Head");
  spin->SetSpeed(1);
  Frames(1);
  spin->StartRotate();  // already spinning: no second spin
  const float before = Yaw(head);
  RunFor(1);
  // The remainder brings the difference back between -180 and 180. A turn from 170 to -140 gives
  // -310 when subtracted, and 50 once wrapped.
  EXPECT_NEAR(std::remainder(Yaw(head) - before, 360.f), 50, 1.01f) << "1 degree a 0.02 s step";
  spin->StopRotate();
  const float stopped = Yaw(head);
  RunFor(0.5);
  // Compared without the one-step tolerance, because not a single step may follow the stop.
  EXPECT_FLOAT_EQ(Yaw(head), stopped);
  spin->StartRotate();
  RunFor(0.5);
  EXPECT_NEAR(std::remainder(Yaw(head) - stopped, 360.f), 25, 1.01f) << "a stopped spinner can spin again";
}

// The board copies the camera's forward direction and does not turn towards the camera's position.
// The sign therefore stands off to the side, at (5, 0, 5), where the two would differ.
TEST_F(PropsTest, ABillboardTakesTheMainCamerasFacingAndALightCookieDriftsOnItsCycles) {
  auto* cam = platform::GameObject::Create("Camera");
  cam->AddComponent<platform::Camera>();
  cam->transform()->SetPosition({0, 10, -10});
  cam->transform()->SetEulerAngles({35, 20, 0});
  auto* sign = platform::Instantiate(*platform::Resources::RequireTemplate("Props/Sign"), Vec3(5, 0, 5));
  auto* cookie = platform::Instantiate(*platform::Resources::RequireTemplate("Props/CloudShadow"), Vec3(3, 2, 4));
  Frames(1);
  const Vec3 faced = sign->transform()->Find("Board")->Forward(), wanted = cam->transform()->Forward();
  EXPECT_NEAR(glm::length(faced - wanted), 0, 1e-4);

  // Taken after the first frame, so the drift is measured from a place on the curves and not from
  // where the cookie was put. The height must stay exactly as placed.
  const Vec3 p0 = cookie->transform()->Position();
  EXPECT_FLOAT_EQ(p0.y, 2);
  RunFor(15);
  EXPECT_GT(glm::length(cookie->transform()->Position() - p0), 1) << "it drifts";
  // 120 s is the shortest time that holds whole cycles of both: four of 30 s and five of 24 s.
  // After any shorter wait at least one curve would be off its starting phase.
  RunFor(105);  // 120 s in all: whole cycles of both curves (30 s and 24 s)
  const Vec3 p1 = cookie->transform()->Position();
  EXPECT_NEAR(p1.x, p0.x, 0.05f);
  EXPECT_NEAR(p1.z, p0.z, 0.05f);
  EXPECT_FLOAT_EQ(p1.y, 2);
}

// The cage in a running level, since a tap needs the level's camera and the reward goes to the
// game's card count.
class CageInLevelTest : public level_test::LevelGame {
 protected:
  // A cage ahead of the truck and to its right, in the middle of the view.
  Cage* PlaceCage() {
    platform::Transform* t = truck()->transform();
    const Vec3 at = t->Position() + t->Forward() * 14.f + t->Right() * 3.f;
    // Only x and z come from the truck. The height is set to 0 because the truck's own origin need
    // not lie on the ground.
    auto* cage = platform::Instantiate(*platform::Resources::RequireTemplate("Props/Cage"), Vec3(at.x, 0, at.z));
    Frames(2);
    return cage->GetComponent<Cage>();
  }
  // Goes through the screen as a player's finger does, so the point must be in the camera's view
  // at that moment. It is projected anew on each call because the camera may have moved.
  void TapOn(const Vec3& world) {
    const Vec3 s = platform::Camera::main()->WorldToScreenPoint(world);
    platform::ui::Tap(engine(), {s.x, s.y});
  }
};

TEST_F(CageInLevelTest, TheFirstTapOpensTheCageOnceAndItsHostageRunsOffScreen) {
  BootAndPlay(0);
  Cage* cage = PlaceCage();
  platform::GameObject* root = cage->gameObject();
  // A Ref and not a plain pointer: the hostage is destroyed during the test, and the Ref then
  // turns false, which is what the last check waits for.
  platform::Ref<AIHostage> hostage(root->GetComponentInChildren<AIHostage>());
  ASSERT_TRUE(hostage);
  const int cards = vars().CardsVeteranCount().Value();

  TapOn(root->transform()->Position() + Vec3(0, 1.1f, 0));
  ASSERT_TRUE(cage->IsOpened());
  EXPECT_EQ(vars().CardsVeteranCount().Value(), cards + 3);
  EXPECT_TRUE(root->GetComponent<platform::Animation>()->IsPlaying("OpenCage"));
  EXPECT_FALSE(root->transform()->Find("Arrow")->gameObject()->activeSelf());
  EXPECT_FALSE(root->transform()->Find("Sparkle")->gameObject()->GetComponent<platform::ParticleSystem>()->isPlaying());
  ExpectColorNear(Glow(), kMin, 1e-4f, "opened: dim");

  // It heads for the ground under the camera as it stood at the opening.
  const Vec3 cam = platform::Camera::main()->transform()->Position(), goal(cam.x, 0, cam.z);
  const float far = glm::length(hostage->transform()->Position() - goal);
  RunFor(0.7);
  ASSERT_TRUE(hostage) << "still on screen";
  // Coming at least 1.5 units closer in 0.7 s means a little over 2 units a second towards the
  // goal, which idling on the spot would not reach.
  EXPECT_LT(glm::length(hostage->transform()->Position() - goal), far - 1.5f);
  TapOn(root->transform()->Position() + Vec3(0, 1.1f, 0));
  EXPECT_EQ(vars().CardsVeteranCount().Value(), cards + 3) << "a cage gives its cards once";
  // Asked without a clip name, so no clip at all may be playing. The first opening has run out by
  // now, and only a restarted one could show here.
  EXPECT_FALSE(root->GetComponent<platform::Animation>()->isPlaying()) << "no second opening";
  RunFor(1.5);
  // A pulse still running would touch its dim end only for an instant every 2.5 s, so it could
  // hardly pass this narrow tolerance here as well as at the opening.
  ExpectColorNear(Glow(), kMin, 1e-4f, "the pulse no longer advances");

  EXPECT_TRUE(RunUntil([&] { return !hostage; }, 30)) << "the hostage leaves the screen and is removed";
}

class DemoButtonTest : public level_test::LevelGame {
 protected:
  // Adds two button templates to a copy of the game's data and makes that copy the resource root.
  // They differ only in name and in `_triggerType`, which decides the event a press raises.
  std::string ResourceRoot() const override {
    for (const char* kind : {"Win", "Lose"})
      data_.Write(std::string("Test/Demo") + kind, {
          {"name", std::string("Demo") + kind},
          {"components", {{{"type", "RectTransform"}, {"sizeDelta", {300, 150}}},
                          {{"type", "Image"}},
                          {{"type", "Button"}},
                          {{"type", "ButtonTrigger"}, {"_triggerType", kind}}}},
      });
    return data_.Root();
  }
  platform::Button* Place(const char* kind) {
    auto* ui = dynamic_cast<UiFactory*>(Service<IUiFactory>());
    // Placed under the main canvas, where the click paths "MainCanvas/DemoWin" and
    // "MainCanvas/DemoLose" look for it.
    auto* go = platform::Instantiate(*platform::Resources::RequireTemplate(std::string("Test/Demo") + kind),
                                     ui->MainCanvas()->transform());
    return go->GetComponent<platform::Button>();
  }
  // Mutable because ResourceRoot is const and still has to write the templates.
  mutable testing_support::DataCopy data_{"demo-buttons"};
};

TEST_F(DemoButtonTest, AWinButtonWinsOnceAndALoseButtonLoses) {
  BootAndPlay(0);
  int wins = 0, loses = 0;
  bus().PlayerWinEvent().Subscribe(std::function<void()>([&] { ++wins; }));
  bus().PlayerLoseEvent().Subscribe(std::function<void()>([&] { ++loses; }));
  platform::Button* win = Place("Win");
  // Until the start popup has closed over it.
  auto* ui = engine().Module<platform::UiModule>();
  // Asks which button lies under the centre of this one. As long as the popup covers it the answer
  // is another button or none, and a click would not arrive.
  ASSERT_TRUE(RunUntil([&] { return ui->ButtonAt(win->ScreenRect().center()) == win; }, 3));
  ASSERT_TRUE(platform::ui::Click(engine(), "MainCanvas/DemoWin"));
  EXPECT_FALSE(win->interactable);
  EXPECT_FALSE(platform::ui::Click(engine(), "MainCanvas/DemoWin")) << "greyed out: no second press";
  // Read after both presses, so it also shows that the refused one raised no event.
  EXPECT_EQ(wins, 1);
  EXPECT_TRUE(RunUntil([&] { return Active<WinState>(); }, 2));

  // Pressed with the level already won: the button raises its event whatever state the game is in.
  Place("Lose");
  ASSERT_TRUE(platform::ui::Click(engine(), "MainCanvas/DemoLose"));
  EXPECT_EQ(loses, 1);
}

}  // namespace
