// Feeds a unit's state to the animator on its model: the mover's speed into the float "Speed" (its
// value when the watch begins, then each change), the trigger "Hit" on every hit (DamageEvent), "Die"
// each time the unit is seen dead (also when it already is at the start), and "Win" when the player
// wins, for every unit of either side, alive or dead. A unit without a mover gets no "Speed".
#pragma once

#include "platform/animation/animator.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace game {

class IEventBus;
class UnitBase;
class UnitMover;

class UnitAnimator final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Start() override;
  void OnDestroy() override;

  // Sets the trigger `key`, or the float parameter `key` to `value`.
  void SetAnimation(int key);
  void SetAnimation(int key, float value);

 private:
  void OnDamaged() { SetAnimation(_hitKey); }
  void OnPlayerWin() { SetAnimation(_winKey); }

  platform::Ref<UnitBase> _unit;
  platform::Ref<UnitMover> _mover;
  platform::Ref<platform::Animator> _animator;
  IEventBus* _eventBus = nullptr;
  const int _speedKey = platform::Animator::StringToHash("Speed");
  const int _dieKey = platform::Animator::StringToHash("Die");
  const int _hitKey = platform::Animator::StringToHash("Hit");
  const int _winKey = platform::Animator::StringToHash("Win");
};

}  // namespace game
