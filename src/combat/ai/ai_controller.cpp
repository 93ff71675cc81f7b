/*
 * Connects a unit's scan, mover and weapon. Enabling it subscribes to scan reports, the unit's
 * death and the convoy's move message. A report goes through OnTriggered, which either sends the
 * mover toward the target or starts a Turn routine that runs over later frames and ends at the
 * weapon. Death and destruction both lead to UnSubscribe.
 */
#include "combat/ai/ai_controller.h"

#include <algorithm>

#include "combat/ai/unit_trigger.h"
#include "combat/weapons/weapon_base.h"
#include "framework/events/uni_message.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/reactive/observable.h"

namespace game {

using platform::Ref;
using platform::Vec3;

void AIController::Fields(platform::FieldTable& t) {
  t.Add("_weaponPoint", &AIController::_weaponPoint)
      .Add("_weapon", &AIController::_weapon)
      .Add("_unitTrigger", &AIController::_unitTrigger)
      .Add("_unitTransform", &AIController::_unitTransform);
}

// Lookups are made only while the references are empty; _mover and _unit are not in the field
// table, so this is where they are set.
void AIController::OnEnable() {
  if (!_mover) _mover.Reset(gameObject()->GetComponent<IMovable>());
  if (!_unit) _unit.Reset(gameObject()->GetComponent<UnitBase>());
  Subsribes();
}

void AIController::Start() {
  if (_weapon && _weaponPoint) {
    // The parent is set first because the local position and rotation are relative to it; zero
    // offset and identity rotation then put the weapon exactly on its point.
    platform::Transform* w = _weapon->transform();
    w->SetParent(_weaponPoint.Get());
    w->SetLocalPosition(Vec3(0));
    w->SetLocalRotation(platform::Quat(1, 0, 0, 0));
  }
  if (!_unitTransform) _unitTransform.Reset(transform());
}

void AIController::OnDestroy() { UnSubscribe(); }

void AIController::Subsribes() {
  if (!_unit) return;
  if (_unitTrigger) _unitTrigger->OnTriggeredEvent.Subscribe<&AIController::OnTriggered>(this);
  // While this is up the watcher leaves a death alone: clearing the bag halfway would miss the
  // subscription added after it. The check at the end handles that case instead.
  _subscribing = true;
  platform::rx::WatchValue<bool>(_unit->IsDie(), [this](const bool& dead) {
    if (dead && !_subscribing) UnSubscribe();
  }, _unit.Get()).AddTo(_disposables);
  ReceiveMessage(MessageType::MoveToNextPoint, [this](const UniMessage&) {
    if (_unit && _unit->UnitClan() == Clan::Player && _mover) _mover->StartMove();
  }).AddTo(_disposables);
  _subscribing = false;
  // A unit already dead when enabled unsubscribes at once.
  if (_unit->IsDie().Value()) UnSubscribe();
}

void AIController::UnSubscribe() {
  if (_mover) _mover->StopMove();
  if (_unitTrigger) _unitTrigger->OnTriggeredEvent.Unsubscribe<&AIController::OnTriggered>(this);
  _disposables.Clear();
}

void AIController::OnTriggered(ITakeDamage* target) {
  if (!_unit || _unit->IsDie().Value() || !_unit->CanAttack()) return;
  UnitBase* unit = target->GetUnit();
  if (!unit) return;
  const Vec3 t = unit->transform()->Position();
  const Vec3 o = transform()->Position();
  // Measured from this object, not from the weapon. With a range of 6, a target at exactly 6 is
  // still walked toward; without a weapon every target is.
  if (_weapon && _weapon->Distance() > glm::length(t - o)) {
    if (_mover) _mover->StopMove();
    RotateAndShot(t - o, target);
  } else if (_mover) {
    _mover->MoveToPointForce(t);
  }
}

void AIController::RotateAndShot(const Vec3& direction, ITakeDamage* unit) {
  // On the shared runner, tied to nothing: a turn that has begun ends in its shot request.
  platform::StartRoutine(Turn(Ref<AIController>(this), _unitTransform, Ref<ITakeDamage>(unit), direction));
}

namespace {
// Faces along `v` with the world's up (a zero vector leaves the rotation).
void Face(platform::Transform* t, const Vec3& v) {
  if (glm::dot(v, v) > 1e-12f) t->SetRotation(platform::math::LookRotation(v));
}
}  // namespace

// Parameters are held by value because the routine outlives the call that started it; the Refs are
// tested again after waiting, as their objects may be gone by then.
platform::Routine AIController::Turn(Ref<AIController> self, Ref<platform::Transform> turning, Ref<ITakeDamage> target,
                                     Vec3 direction) {
  if (!turning) co_return;
  const Vec3 start = turning->Forward();
  float elapsed = 0;
  Face(turning.Get(), start + (direction - start) * 0.f);
  for (;;) {
    // `direction` keeps its full length, so a distant target pulls the blend round early: from
    // (0,0,1) toward (4,0,0), halfway gives (2,0,0.5), already 76 of the 90 degrees. With 0.06 s
    // frames the last blend is 0.9, at 0.18 s, and the shot is requested at 0.24 s.
    platform::NextFrame next;
    co_await next;
    if (!turning) co_return;
    elapsed += platform::Time::deltaTime();
    if (elapsed >= TurnDuration) break;
    // The last step does not turn: the unit ends facing the previous frame's blend.
    Face(turning.Get(), start + (direction - start) * std::min(elapsed / TurnDuration, 1.f));
  }
  if (self && self->_weapon && target) self->_weapon->Shot(target.Get());
}

CONVOY_COMPONENT(AIController);

}  // namespace game
