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
  // The live unit behind a collider, if any.
  auto liveUnit = [](platform::Collider* collider, ITakeDamage*& taker) -> UnitBase* {
    if (!collider || collider->IsDestroying()) return nullptr;
    taker = collider->GetComponentInParent<ITakeDamage>();
    UnitBase* unit = taker ? taker->GetUnit() : nullptr;
    return unit && !unit->IsDie().Value() ? unit : nullptr;
  };
  bool skippedFar = false;
  for (int i = 0; i < n; ++i) {
    platform::Collider* collider = _colliders[static_cast<size_t>(i)];
    // Looking for the nearest, a collider farther than the best so far can only be taken as the
    // truck, which counts only when nothing else is: finding its unit waits until then.
    float squared = 0;
    if (_looking == Looking::Enemy && collider && !collider->IsDestroying()) {
      squared = SquaredDistance(p, collider);
      if (squared > bestDistance) {
        skippedFar = true;
        continue;
      }
    }
    ITakeDamage* taker = nullptr;
    UnitBase* unit = liveUnit(collider, taker);
    if (!unit) continue;
    const bool isTruck = unit->UnitType() == TypeOfUnit::Truck;
    if (_looking == Looking::HP && !SelectHP(bestHP, taker)) continue;
    if (isTruck) {
      truck = taker;
    } else {
      target = taker;
      bestDistance = squared;
    }
  }
  if (!target && skippedFar) {
    // Nothing nearer was found after all: the last truck collider in the buffer counts.
    truck = nullptr;
    for (int i = 0; i < n; ++i) {
      ITakeDamage* taker = nullptr;
      if (UnitBase* unit = liveUnit(_colliders[static_cast<size_t>(i)], taker); unit && unit->UnitType() == TypeOfUnit::Truck)
        truck = taker;
    }
  }
  ITakeDamage* chosen = target ? target : truck;
  if (chosen) OnTriggeredEvent.Invoke(chosen);
}

float UnitTrigger::SquaredDistance(const platform::Vec3& from, const platform::Collider* collider) {
  const platform::Vec3 d = from - collider->transform()->Position();
  return glm::dot(d, d);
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
