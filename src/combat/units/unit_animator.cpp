/*
 * Connects a unit and its mover to an animator through subscriptions made in Start. The two
 * watches are tied to an owner with AddTo, while the win and damage events have to be released by
 * hand in OnDestroy.
 */
#include "combat/units/unit_animator.h"

#include "combat/units/unit_base.h"
#include "combat/units/unit_mover.h"
#include "framework/events/event_bus.h"
#include "framework/services/all_services.h"
#include "platform/core/types.h"
#include "platform/reactive/observable.h"

namespace game {

void UnitAnimator::Fields(platform::FieldTable& t) {
  t.Add("_unit", &UnitAnimator::_unit).Add("_mover", &UnitAnimator::_mover).Add("_animator", &UnitAnimator::_animator);
}

void UnitAnimator::Start() {
  _eventBus = AllServices::Container().Single<IEventBus>();
  if (_eventBus) _eventBus->PlayerWinEvent().Subscribe<&UnitAnimator::OnPlayerWin>(this);
  if (_mover)
    platform::rx::WatchValue<float>(_mover->Speed(), [this](const float& speed) { SetAnimation(_speedKey, speed); },
                                    _mover.Get())
        .AddTo(this);
  // The win event and the speed watch are set up above this return, so they work without a unit
  // too.
  if (!_unit) return;
  platform::rx::WatchValue<bool>(_unit->IsDie(), [this](const bool& dead) {
    if (dead) SetAnimation(_dieKey);
  }, _unit.Get()).AddTo(this);
  _unit->DamageEvent.Subscribe<&UnitAnimator::OnDamaged>(this);
}

void UnitAnimator::OnDestroy() {
  // Both events were given a pointer to this component and must drop it before it is gone.
  if (_eventBus) _eventBus->PlayerWinEvent().Unsubscribe<&UnitAnimator::OnPlayerWin>(this);
  if (_unit) _unit->DamageEvent.Unsubscribe<&UnitAnimator::OnDamaged>(this);
}

void UnitAnimator::SetAnimation(int key) {
  if (_animator) _animator->SetTrigger(key);
}

void UnitAnimator::SetAnimation(int key, float value) {
  if (_animator) _animator->SetFloat(key, value);
}

CONVOY_COMPONENT(UnitAnimator);

}  // namespace game
