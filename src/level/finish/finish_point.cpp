/*
 * Counts the distinct units that reach the trigger and lets the first truck start a one-shot
 * timer. The count is read when the timer fires, so units arriving during the delay are included:
 * 4 at the truck's entry and 2 more before it ends raise the event with 6.
 */
#include "level/finish/finish_point.h"

#include <algorithm>

#include "combat/units/movable.h"
#include "combat/units/unit_base.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/trigger_events.h"
#include "platform/reactive/streams.h"

namespace game {

void FinishPoint::Start() {
  platform::rx::OnTriggerEnter(gameObject(), [this](platform::Collider* other) {
    if (!other) return;
    if (auto* unit = other->GetComponentInParent<UnitBase>()) AddUnit(unit);
  }).AddTo(this);
  platform::rx::EveryUpdate([this] {
    if (platform::Input::KeyDown(platform::Key::R)) OnFinishEvent.Invoke(Count());
  }).AddTo(this);
}

void FinishPoint::AddUnit(UnitBase* unit) {
  if (!unit) return;
  // The search keeps a unit that enters twice at one entry; nothing is removed, so later deaths
  // don't lower the count.
  if (std::find(_units.begin(), _units.end(), unit) == _units.end()) _units.emplace_back(unit);
  if (unit->UnitType() != TypeOfUnit::Truck || _isTriggered) return;
  _isTriggered = true;
  // Not cancelled by the truck's death; gone with the finish point (the level) if that comes first.
  platform::rx::Timer(FinishDelay, [this, truck = platform::Ref<UnitBase>(unit)] { Finish(truck); }).AddTo(this);
}

void FinishPoint::Finish(platform::Ref<UnitBase> truck) {
  // The reference is empty if the truck was destroyed during the delay; the event is raised
  // regardless.
  if (truck)
    if (auto* mover = truck->gameObject()->GetComponent<IMovable>()) mover->StopMove();
  OnFinishEvent.Invoke(Count());
}

CONVOY_COMPONENT(FinishPoint);

}  // namespace game
