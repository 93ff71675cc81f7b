// The tower: a fixed gun that fires at what its scan reports while it lives and may attack, and shakes
// the camera once when it falls.
#include "combat/ai/ai_tower_controller.h"
#include "combat/weapons/weapon_base.h"
#include "fight_support.h"
#include "framework/events/uni_message.h"
#include "platform/render/camera.h"

using namespace game;

namespace {

class TowerAiTest : public combat_test::FightTest {};

TEST_F(TowerAiTest, ItFiresAtReportsOnlyWhileAliveAndAllowedAndShakesTheCameraOnceAtItsFall) {
  auto* tower = Spawn<Tower>("Units/Enemy/Tower");
  auto* ai = tower->gameObject()->GetComponent<AITowerController>();
  auto* gun = tower->transform()->Find("Weapon")->gameObject()->GetComponent<WeaponBase>();
  UnitBase* target = Spawn("Test/Friend", {0, 0, 15});  // far, but the tower tests no range
  Step();
  const int full = gun->CurrentMagazine();

  ai->OnTriggered(target);
  EXPECT_EQ(gun->CurrentMagazine(), full) << "before the truck reaches the point: ignored";

  PublishMessage(nullptr, MessageType::EnterToPoint);
  ai->OnTriggered(target);
  EXPECT_EQ(gun->CurrentMagazine(), full - 1);
  ai->OnTriggered(target);
  EXPECT_EQ(gun->CurrentMagazine(), full - 1) << "the weapon's cooldown decides";

  auto* cameras = platform::CameraModule::Get();
  const size_t before = cameras->RunningImpulses();
  tower->TakeDamage(tower->MaxHP());
  Step(2);
  EXPECT_EQ(cameras->RunningImpulses(), before + 1);
  Step(40);  // past the weapon's cooldown and reload
  ai->OnTriggered(target);
  EXPECT_EQ(gun->CurrentMagazine(), full - 1) << "a fallen tower fires no more";
}

}  // namespace
