// The brain of a unit that shoots and can walk. Each target its scan (UnitTrigger) reports is either
// closed in on (one steering step toward where it stands, repeated at the next report) or, when it is
// strictly nearer than the weapon's range, the unit stops, turns toward it over 0.2 s of frame time and
// asks its weapon for one shot (the weapon's cooldown and reload decide what fires). Reports are ignored
// while the unit is dead or may not attack (CanAttack: from EnterToPoint to ExitFromPoint). A turn
// that has begun always ends in a shot request, even if the unit dies meanwhile; every in-range report
// starts its own turn. When the convoy moves on (MoveToNextPoint) a live Player unit resumes following
// its follow point. The unit's death stops its mover and ends its subscriptions.
//
// Each enabling subscribes once more, as a pooled unit is enabled both when it is made and when it is
// handed out: such a unit reacts twice to each report until it dies, and a death undoes one enabling's
// scan registration and all the rest.
#pragma once

#include "combat/units/movable.h"
#include "combat/units/unit_base.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/subscription.h"
#include "platform/reactive/routine.h"

namespace game {

class UnitTrigger;
class WeaponBase;

class AIController final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  // Seconds a turn toward a target lasts before the shot.
  static constexpr float TurnDuration = 0.2f;

  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

  WeaponBase* Weapon() const { return _weapon.Get(); }
  UnitTrigger* Trigger() const { return _unitTrigger.Get(); }

 private:
  void Subsribes();
  void UnSubscribe();
  void OnTriggered(ITakeDamage* unit);
  void RotateAndShot(const platform::Vec3& direction, ITakeDamage* unit);
  static platform::Routine Turn(platform::Ref<AIController> self, platform::Ref<platform::Transform> turning,
                                platform::Ref<ITakeDamage> target, platform::Vec3 direction);

  platform::Ref<platform::Transform> _weaponPoint;
  platform::Ref<WeaponBase> _weapon;
  platform::Ref<UnitTrigger> _unitTrigger;
  platform::Ref<platform::Transform> _unitTransform;
  platform::Ref<IMovable> _mover;
  platform::Ref<UnitBase> _unit;
  platform::SubscriptionBag _disposables;
  bool _subscribing = false;
};

}  // namespace game
