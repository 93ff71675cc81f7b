/*
 * Heals units around a point in ticks. StartHealing subscribes Healing to the physics step,
 * Healing gathers time until the cooldown is reached, and OverlapUnits then does one pass;
 * StopHealing drops the subscription.
 */
#include "combat/ai/heal_place.h"

#include <span>

#include "combat/units/unit_base.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/reactive/streams.h"

namespace game {

void HealPlace::Fields(platform::FieldTable& t) {
  t.Add("_fx", &HealPlace::_fx)
      .Add("_layerMask", &HealPlace::_layerMask)
      .Add("_radius", &HealPlace::_radius)
      .Add("_healCooldown", &HealPlace::_healCooldown)
      .Add("_healPower", &HealPlace::_healPower);
}

void HealPlace::StartHealing() {
  if (_fx) _fx->Play();
  platform::rx::EveryFixedUpdate([self = platform::Ref<HealPlace>(this)] {
    if (self) self->Healing();
  }).AddTo(_disposobles);
}

void HealPlace::StopHealing() {
  if (_fx) _fx->Stop();
  _disposobles.Clear();
}

void HealPlace::Healing() {
  _tmpTime += platform::Time::fixedDeltaTime();
  if (_healCooldown > _tmpTime) return;
  // Time past the cooldown is dropped: with 0.3 s steps and a cooldown of 1, ticks come every 1.2
  // s.
  _tmpTime = 0;
  OverlapUnits();
}

void HealPlace::OverlapUnits() {
  const int n = platform::Physics::OverlapSphere(transform()->Position(), _radius, std::span(_colliders), _layerMask);
  // Only the first n slots belong to this query; later ones may hold pointers from an earlier
  // pass.
  for (int i = 0; i < n; ++i) {
    platform::Collider* collider = _colliders[static_cast<size_t>(i)];
    if (!collider || collider->IsDestroying()) continue;
    UnitBase* unit = collider->GetComponentInParent<UnitBase>();
    if (!unit || unit->UnitType() == TypeOfUnit::Truck || unit->IsDie().Value()) continue;
    // The cast drops the fraction: 0.1 of 55 hit points heals 5, and 0.1 of 9 heals nothing.
    const int amount = static_cast<int>(_healPower * static_cast<float>(unit->MaxHP()));
    unit->AddHP(amount);
  }
}

CONVOY_COMPONENT(HealPlace);

}  // namespace game
