// A unit's eyes: on a child object of the unit, every `_updateFrequency` seconds (the first one period
// after it is enabled) it asks physics for the colliders in a sphere of `_radius` on `_layerMask`
// (into a 20-slot buffer, no allocation), keeps those of live units, picks one by its rule and
// reports it through OnTriggeredEvent; a scan that finds nothing reports nothing.
//   Enemy: the nearest live unit by squared distance to the collider's own position; the convoy truck
//          only when nothing else was accepted (the last truck collider in the buffer counts);
//   HP:    the live unit with the lowest observable hit points, never a support or the truck.
// Ties go to the later collider in the buffer; a unit with several colliders is considered once per
// collider. Which units count at all is decided only by the layers; sides are never compared.
//
// The scans go on while the unit's root object stays active: deactivating the unit (or destroying the
// trigger) ends them, and the next enabling begins anew. Deactivating only the trigger's own object
// leaves them running, and enabling it again then keeps the one repetition.
#pragma once

#include <array>

#include "combat/units/unit_base.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/layers.h"
#include "platform/core/math.h"
#include "platform/core/subscription.h"
#include "platform/reactive/event.h"

namespace platform {
class Collider;
}

namespace game {

class UnitTrigger final : public platform::Component {
 public:
  enum class Looking { Enemy = 0, HP = 1 };

  static void Fields(platform::FieldTable& t);
  static constexpr int BufferSize = 20;

  // The target of one scan.
  platform::Event<ITakeDamage*> OnTriggeredEvent;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // One scan now (the timer runs it; tests call it directly).
  void Overlap();

  Looking Rule() const { return _looking; }
  float Radius() const { return _radius; }
  platform::LayerMask Mask() const { return _layerMask; }

 private:
  static float SquaredDistance(const platform::Vec3& from, const platform::Collider* collider);
  static bool SelectHP(float& best, ITakeDamage* taker);
  void StopScans() { _scans.Dispose(); }

  platform::LayerMask _layerMask;
  Looking _looking = Looking::Enemy;
  float _radius = 6.0f;
  double _updateFrequency = 0.2;
  platform::Color _color = platform::Color::White();
  std::array<platform::Collider*, BufferSize> _colliders{};
  platform::Subscription _scans;
};

}  // namespace game

CONVOY_ENUM_NAMES(game::UnitTrigger::Looking, "Enemy", "HP");
