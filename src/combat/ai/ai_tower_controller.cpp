/*
 * Passes scan reports straight to the weapon and ties the camera shake to the tower's death. Start
 * makes both connections; after that the code runs only when the scan or the death value calls it.
 */
#include "combat/ai/ai_tower_controller.h"

#include "combat/ai/unit_trigger.h"
#include "combat/weapons/weapon_base.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/reactive/observable.h"

namespace game {

void AITowerController::Fields(platform::FieldTable& t) {
  t.Add("_unit", &AITowerController::_unit)
      .Add("_weapon", &AITowerController::_weapon)
      .Add("_trigger", &AITowerController::_trigger)
      .Add("_impulseSource", &AITowerController::_impulseSource);
}

void AITowerController::Start() {
  // Trigger, tower and controller share one object's lifetime: nothing to remove later.
  if (_trigger) _trigger->OnTriggeredEvent.Subscribe<&AITowerController::OnTriggered>(this);
  if (_unit)
    platform::rx::WatchValue<bool>(_unit->IsDie(), [this](const bool& dead) {
      // The watcher may also be given a value of false, so only a death sets off the impulse.
      if (dead && _impulseSource) _impulseSource->GenerateImpulse();
    }).AddTo(this);
}

void AITowerController::OnTriggered(ITakeDamage* taker) {
  // Tested at each report, so a tower that may not attack yet begins firing at the first report
  // after it may.
  if (!_unit || _unit->IsDie().Value() || !_unit->CanAttack()) return;
  if (_weapon) _weapon->Shot(taker);
}

CONVOY_COMPONENT(AITowerController);

}  // namespace game
