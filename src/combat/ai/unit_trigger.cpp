#include "combat/ai/unit_trigger.h"

#include <span>

#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/reactive/streams.h"

namespace game {

namespace {
constexpr float kStartBest = 10000.0f;

bool ParentActive(const platform::Transform* t) {
  const platform::Transform* parent = t->Parent();
  return parent && parent->gameObject()->activeInHierarchy();
}
}  // namespace

void UnitTrigger::Fields(platform::FieldTable& t) {
  t.Add("_layerMask", &UnitTrigger::_layerMask)
      .Add("_looking", &UnitTrigger::_looking)
      .Add("_radius", &UnitTrigger::_radius)
      .Add("_updateFrequency", &UnitTrigger::_updateFrequency)
      .Add("_color", &UnitTrigger::_color);
}

void UnitTrigger::OnEnable() {
  if (!_scans.IsDisposed()) return;  // still scanning: only this object was switched off meanwhile
  // A repeating timer keeps the period without making a new timer for every scan.
  _scans = platform::rx::Interval(_updateFrequency, [self = platform::Ref<UnitTrigger>(this)] {
    if (self) self->Overlap();
  });
}

void UnitTrigger::OnDisable() {
  // Only the unit's own deactivation ends the scans.
  if (!ParentActive(transform())) StopScans();
}

void UnitTrigger::OnDestroy() { StopScans(); }

void UnitTrigger::Overlap() {
  const platform::Vec3 p = transform()->Position();
  const int n = platform::Physics::OverlapSphere(p, _radius, std::span(_colliders), _layerMask);
  float bestHP = kStartBest;
  float bestDistance = kStartBest;
  ITakeDamage* target = nullptr;
  ITakeDamage* truck = nullptr;
  for (int i = 0; i < n; ++i) {
    platform::Collider* collider = _colliders[static_cast<size_t>(i)];
    if (!collider || collider->IsDestroying()) continue;
    auto* taker = collider->GetComponentInParent<ITakeDamage>();
    if (!taker) continue;
    UnitBase* unit = taker->GetUnit();
    if (!unit || unit->IsDie().Value()) continue;
    const bool isTruck = unit->UnitType() == TypeOfUnit::Truck;
    bool accepted = false;
    if (_looking == Looking::HP)
      accepted = SelectHP(bestHP, taker);
    else
      accepted = isTruck || SelectDistance(bestDistance, collider);
    if (!accepted) continue;
    if (isTruck)
      truck = taker;
    else
      target = taker;
  }
  ITakeDamage* chosen = target ? target : truck;
  if (chosen) OnTriggeredEvent.Invoke(chosen);
}

bool UnitTrigger::SelectDistance(float& best, const platform::Collider* collider) const {
  const platform::Vec3 d = transform()->Position() - collider->transform()->Position();
  const float squared = glm::dot(d, d);
  if (squared > best) return false;
  best = squared;
  return true;
}

bool UnitTrigger::SelectHP(float& best, ITakeDamage* taker) {
  UnitBase* unit = taker->GetUnit();
  const float h = static_cast<float>(unit->HP().Value());
  if (best < h || unit->UnitType() == TypeOfUnit::Support || unit->UnitType() == TypeOfUnit::Truck) return false;
  best = h;
  return true;
}

CONVOY_COMPONENT(UnitTrigger);

}  // namespace game
