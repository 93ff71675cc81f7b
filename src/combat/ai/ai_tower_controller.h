// A fixed gun: it fires its weapon at every target its scan reports while the tower lives and may
// attack, with no turning and no range test beyond the scan's radius, and shakes the camera once when
// the tower falls.
#pragma once

#include "combat/units/unit_base.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/render/camera.h"

namespace game {

class UnitTrigger;
class WeaponBase;

class AITowerController final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Start() override;
  void OnTriggered(ITakeDamage* taker);

 private:
  platform::Ref<UnitBase> _unit;
  platform::Ref<WeaponBase> _weapon;
  platform::Ref<UnitTrigger> _trigger;
  platform::Ref<platform::ImpulseSource> _impulseSource;
};

}  // namespace game
