// The grenade strike in the real game: at the first stop point of the first level the player picks the
// skill from the action bar, drags the marker onto a guard and fires.
#include <gtest/gtest.h>

#include <map>

#include "combat/bullets/bullet_base.h"
#include "combat/skills/grenade_skill.h"
#include "combat/skills/snipe.h"
#include "level/level_game.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/presentation.h"
#include "ui/overlay_popup.h"
#include "ui/skill_popups.h"
#include "ui/ui_factory.h"

namespace {

using platform::Vec2;

class SkillGameTest : public level_test::LevelGame {
 protected:
  template <class S = game::GrenadeSkill>
  S* Find() {
    for (auto* root : world().Roots())
      if (auto* s = root->GetComponentInChildren<S>()) return s;
    return nullptr;
  }
  Vec2 OnScreen(const platform::Vec3& p) { return Vec2(platform::Camera::main()->WorldToScreenPoint(p)); }
  // Plays Level0 to its first point and opens the sniper's scope there; null when no guard is in it.
  game::Snipe* OpenScopeAtFirstPoint() {
    BootAndPlay(0);
    if (!RunUntil([&] { return pointWaiting() && TruckStanding(); }, 40)) return nullptr;
    PressKey(platform::Key::W);
    engine().Step();
    Publish(game::MessageType::CreateSkills, game::SkillsType::Snipe);
    game::Snipe* snipe = Find<game::Snipe>();
    return snipe && !snipe->Units().empty() ? snipe : nullptr;
  }
};

TEST_F(SkillGameTest, TheGrenadeStrikeFromTheActionBarHitsTheGuardItIsDraggedOnto) {
  BootAndPlay(0);
  ASSERT_TRUE(RunUntil([&] { return pointWaiting() && TruckStanding(); }, 40));
  PressKey(platform::Key::W);  // enough energy for the strike
  engine().Step();
  const int energy = vars().EnergyCount().Value();
  ASSERT_GE(energy, 100);
  ASSERT_TRUE(RunUntil([&] { return platform::ui::Click(engine(), "MainCanvas/OverlayPopup/**/Item2"); }, 10));
  platform::Ref<game::GrenadeSkill> strike(Find());
  ASSERT_TRUE(strike);
  auto* ui = Service<game::IUiFactory>();
  EXPECT_TRUE(ui->GetGrenadePopup()->IsOpen());
  EXPECT_FALSE(ui->GetOverlayPopup()->IsOpen());
  EXPECT_LT(vars().EnergyCount().Value(), energy);

  const platform::Ref<game::UnitBase> guard = pointWaiting()->Units().front();
  ASSERT_TRUE(guard && !guard->IsDie().Value());
  // Drag from anywhere: the finger's travel since the touch is added to the marker's screen position.
  const Vec2 touch(540, 700);
  const Vec2 start = OnScreen(strike->transform()->Position());
  engine().scripted().PointerDown(touch);
  engine().Step();
  for (int f = 0; f < 90; ++f) {
    engine().scripted().PointerMove(touch + OnScreen(guard->transform()->Position()) - start);
    engine().Step();
  }
  engine().scripted().PointerUp(touch + OnScreen(guard->transform()->Position()) - start);
  engine().Step();
  EXPECT_LT(glm::distance(strike->transform()->Position(), guard->transform()->Position()), 1.0f);

  const int hp = guard->HP().Value();
  ASSERT_TRUE(RunUntil([&] { return platform::ui::Click(engine(), "MainCanvas/GrenadePopup/Body/FireButton"); }, 1));
  ASSERT_TRUE(RunUntil([&] { return !guard || guard->HP().Value() < hp; }, 4));
  EXPECT_FALSE(strike);
  EXPECT_TRUE(ui->GetOverlayPopup()->IsOpen());
  EXPECT_FALSE(ui->GetGrenadePopup()->IsOpen());
}

TEST_F(SkillGameTest, TheSniperShotThroughItsScopeHitsTheGuardInItsSights) {
  platform::Ref<game::Snipe> snipe(OpenScopeAtFirstPoint());
  ASSERT_TRUE(snipe);
  EXPECT_TRUE(Service<game::IUiFactory>()->GetSnipePopup()->IsOpen());
  RunFor(1);  // the aim settles on the first guard
  const platform::Ref<game::UnitBase> target = snipe->Units()[snipe->CurrentIndex()];
  const int hp = target->HP().Value();
  platform::ui::Tap(engine(), {540, 960});
  EXPECT_TRUE(snipe->IsShot());
  EXPECT_LT(target->HP().Value(), hp);
  RunFor(1);
  EXPECT_FALSE(snipe);
  EXPECT_FALSE(Service<game::IUiFactory>()->GetSnipePopup()->IsOpen());
}

// The aim glides from the truck to the first guard: the crosshair shows only once it has arrived, so
// it opens on the guard rather than on the empty road beside it.
TEST_F(SkillGameTest, TheScopesCrosshairShowsOnceTheAimIsOnItsFirstGuard) {
  platform::Ref<game::Snipe> snipe(OpenScopeAtFirstPoint());
  ASSERT_TRUE(snipe);
  game::SnipeSkillPopup* popup = Service<game::IUiFactory>()->GetSnipePopup();
  const auto* group = popup->Body()->GetComponent<platform::CanvasGroup>();
  const auto* crosshair = popup->Body()->transform()->Find("Crosshair")->gameObject()->GetComponent<platform::RectTransform>();
  ASSERT_TRUE(group && crosshair);
  const platform::Transform* aim = snipe->Units()[0]->DamagePoint();
  bool seen = false, hidden_while_away = false;
  // Until just before the aim moves on to the next guard.
  for (int frame = 0; frame < 80; ++frame) {
    engine().Step();
    const platform::Camera* cam = platform::Camera::main();
    const Vec2 at = OnScreen(aim->Position());
    // Pixels of 0.4 m beside the guard's aim point: about half a body's width.
    const float reach = glm::distance(OnScreen(aim->Position() + cam->transform()->Right() * 0.4f), at);
    const bool on_guard = glm::distance(crosshair->ScreenRect().center(), at) < reach;
    if (group->alpha >= 0.5f) {
      EXPECT_TRUE(on_guard) << "frame " << frame << ": the crosshair shows " << glm::distance(crosshair->ScreenRect().center(), at)
                            << " px from the guard (" << reach << " px is on it)";
      seen = true;
    } else if (!on_guard) {
      hidden_while_away = true;
    }
  }
  EXPECT_TRUE(seen) << "the crosshair shows within the first guard's turn";
  EXPECT_TRUE(hidden_while_away) << "the aim starts away from the guard, at the truck";
}

// Level1's truck rides low enough that its soldier points lie under the ground: the strike's marker is
// put on the ground where it starts, so it is seen at once and an undragged strike lands under it.
TEST_F(SkillGameTest, TheGrenadeMarkerStandsOnTheGroundFromTheStartAndAnUndraggedFireLandsUnderIt) {
  BootAndPlay(1);
  ASSERT_TRUE(RunUntil([&] { return pointWaiting() && TruckStanding(); }, 60));
  PressKey(platform::Key::W);
  engine().Step();
  ASSERT_TRUE(RunUntil([&] { return platform::ui::Click(engine(), "MainCanvas/OverlayPopup/**/Item2"); }, 10));
  platform::Ref<game::GrenadeSkill> strike(Find());
  ASSERT_TRUE(strike);
  auto groundUnder = [](const platform::Vec3& p) {
    platform::RaycastHit hit;
    EXPECT_TRUE(platform::Physics::Raycast(p + platform::Vec3(0, 20, 0), {0, -1, 0}, hit, 40,
                                           platform::LayerMask::Of({"Ground"})));
    return hit.point.y;
  };
  for (int frame = 0; frame < 30; ++frame) {  // half a second, nobody touching the screen
    const platform::Vec3 at = strike->transform()->Position();
    ASSERT_NEAR(at.y, groundUnder(at), 0.05f) << "frame " << frame;
    auto* marker = strike->gameObject()->GetComponentInChildren<platform::Renderer>();
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->isVisible());
    engine().Step();
  }
  const platform::Vec3 shown = strike->transform()->Position();
  ASSERT_TRUE(RunUntil([&] { return platform::ui::Click(engine(), "MainCanvas/GrenadePopup/Body/FireButton"); }, 1));
  // Where each shell comes down: the frame its flight ends.
  std::map<game::GrenadeBullet*, bool> flying;
  int landed = 0;
  for (double end = Now() + 3; Now() < end;) {
    engine().Step();
    for (auto* root : world().Roots())
      for (auto* shell : root->GetComponentsInChildren<game::GrenadeBullet>()) {
        const bool was = flying[shell];
        flying[shell] = shell->IsFlying();
        if (!was || shell->IsFlying()) continue;
        const platform::Vec3 at = shell->transform()->Position();
        // Each shell is off by the same whole amount, -2 to 1, on x and z.
        EXPECT_LE(std::abs(at.x - shown.x), 2.01f);
        EXPECT_LE(std::abs(at.z - shown.z), 2.01f);
        EXPECT_NEAR(at.y, shown.y, 0.5f);
        ++landed;
      }
  }
  EXPECT_EQ(landed, 3);
}

}  // namespace
