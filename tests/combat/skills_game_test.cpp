// The grenade strike in the real game: at the first stop point of the first level the player picks the
// skill from the action bar, drags the marker onto a guard and fires.
#include <gtest/gtest.h>

#include "combat/skills/grenade_skill.h"
#include "combat/skills/snipe.h"
#include "level/level_game.h"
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
  BootAndPlay(0);
  ASSERT_TRUE(RunUntil([&] { return pointWaiting() && TruckStanding(); }, 40));
  PressKey(platform::Key::W);
  engine().Step();
  Publish(game::MessageType::CreateSkills, game::SkillsType::Snipe);
  platform::Ref<game::Snipe> snipe(Find<game::Snipe>());
  ASSERT_TRUE(snipe);
  ASSERT_FALSE(snipe->Units().empty());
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

}  // namespace
