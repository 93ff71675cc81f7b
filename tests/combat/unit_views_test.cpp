// The views riding on units: the hit-point bar follows the unit's hit points and hides while it is
// dead; the mine shows only while its carrier stands still.
#include "combat/ai/ai_controller.h"
#include "combat/units/unit_kinds.h"
#include "combat/units/unit_mover.h"
#include "combat/views/unit_views.h"
#include "combat_fixture.h"
#include "level/level_game.h"
#include "platform/navigation/navigation.h"

using namespace game;

namespace {

class UnitViewsTest : public combat_test::UnitTest {
 protected:
  std::string ResourceRoot() const override {
    // The override raises the Swat to 200 hit points, and the viewer is wired to the canvas and
    // fill image of the HpBar child. Renaming that child would break both references and the Find
    // calls in the test.
    data_.Write("Test/BarredSwat", {
        {"template", "Units/Enemy/Swat"},
        {"name", "Swat"},
        {"overrides", {{"#UnitSwat", {{"maxHP", 200}, {"currentHP", 200}}}}},
        {"components", {{{"type", "HPViewer"}, {"_unit", "#UnitSwat"}, {"_canvas", "HpBar#Canvas"},
                         {"_foreground", "HpBar/Fill#Image"}}}},
        {"children", {{{"template", "Views/HpBar"}, {"name", "HpBar"}, {"transform", {{"position", {0, 2.3, 0}}}}}}},
    });
    data_.Write("Test/MineCarrier", {
        {"name", "Carrier"},
        {"components", {{{"type", "MineWeaponViewer"}, {"_weapon", "Mine"}}}},
        {"children", {{{"name", "Mine"}, {"active", false}}}},
    });
    return data_.Root();
  }
  // Mutable because the const ResourceRoot writes both templates through it.
  mutable testing_support::DataCopy data_{"views"};
};

TEST_F(UnitViewsTest, TheBarShowsTheShareOfHitPointsAndHidesWhileTheUnitIsDead) {
  auto* go = platform::Instantiate(*platform::Resources::RequireTemplate("Test/BarredSwat"));
  auto* unit = go->GetComponent<UnitSwat>();
  auto* canvas = go->transform()->Find("HpBar")->gameObject()->GetComponent<platform::Canvas>();
  auto* fill = go->transform()->Find("HpBar/Fill")->gameObject()->GetComponent<platform::Image>();
  Frames(1);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 1);
  EXPECT_TRUE(canvas->enabled());

  // 200 - 150 leaves 50, and 50 / 200 is the 0.25 expected. Each check waits one frame, because
  // the bar is brought up to date by the running frame and not inside TakeDamage.
  unit->TakeDamage(150);
  Frames(1);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.25f);
  // More than the 50 left, so the share has to stop at 0 instead of going negative.
  unit->TakeDamage(80);
  Frames(1);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0);
  EXPECT_FALSE(canvas->enabled()) << "hidden while dead";

  // Revival restores all 200 hit points and clears the death flag, so the next frame must both
  // refill the bar and show the canvas again.
  unit->Construct(Clan::Enemy);  // handed out again from a pool
  Frames(1);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 1);
  EXPECT_TRUE(canvas->enabled());
}

TEST_F(UnitViewsTest, TheMineShowsOnlyWhileItsCarrierStandsStill) {
  // The miner on a navigation mesh: its mover's speed drives the view.
  auto* level = platform::GameObject::Create("Level");
  level->AddComponent<platform::NavMeshSurface>()->layerMask = platform::LayerMask::Of({"Ground"});
  level_test::FlatGround({60, 1, 60})->transform()->SetParent(level->transform());
  UnitBase* miner = Spawn("Units/Player/Miner");
  platform::Destroy(miner->gameObject()->GetComponent<AIController>());  // it walks only where it is sent
  auto* mover = miner->gameObject()->GetComponent<UnitMover>();
  platform::GameObject* launcher = miner->transform()->Find("Weapon")->gameObject();
  Frames(2);
  EXPECT_TRUE(launcher->activeSelf()) << "standing";
  mover->StartMove(platform::Vec3(10, 0, 0));
  // The speed rises only once the agent gets going, so the test waits for it, up to a limit. The
  // extra frame afterwards lets the view react to the new speed.
  ASSERT_TRUE(RunUntil([&] { return mover->Speed().Value() > 0; }, 1));
  Frames(1);
  EXPECT_FALSE(launcher->activeSelf()) << "walking";
  // Arrival must bring the speed to exactly 0; a small remainder would keep the launcher hidden
  // and run into the limit.
  ASSERT_TRUE(RunUntil([&] { return mover->Speed().Value() == 0; }, 10));
  Frames(1);
  EXPECT_TRUE(launcher->activeSelf()) << "arrived";

  auto* go = platform::Instantiate(*platform::Resources::RequireTemplate("Test/MineCarrier"));
  auto* viewer = go->GetComponent<MineWeaponViewer>();
  platform::GameObject* mine = go->transform()->Find("Mine")->gameObject();
  struct Step {
    float speed;
    bool shown;
  };
  // From 0 to 0 or from one speed to another nothing changes.
  const Step steps[] = {{0, true}, {0, true}, {3.5f, false}, {2.0f, false}, {0, true}, {1, false}};
  // The template has Mine inactive, so the first row already proves that the viewer turns it on.
  // After that 3.5 hides it, 2.0 leaves it hidden, 0 brings it back and 1 hides it again.
  for (const auto& s : steps) {
    viewer->SetActive(s.speed);
    EXPECT_EQ(mine->activeSelf(), s.shown) << "speed " << s.speed;
  }
}

}  // namespace
