/*
 * Turns the truck's movement, hit points and death into calls of Explosion with different
 * strengths. Initialize, run from the base's Awake, sets up the watches and ties them to the
 * component. The road shake's timer is held apart in _shaking, so it can start and stop with the
 * movement.
 */
#include "level/truck/shake_truck.h"

#include "combat/units/unit_base.h"
#include "level/truck/truck_mover.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/input/input.h"
#include "platform/reactive/observable.h"
#include "platform/reactive/streams.h"

namespace game {

void ShakeTruck::Fields(platform::FieldTable& t) {
  // Fields is static, so the base's fields are registered only through this explicit call.
  ExplosionObject::Fields(t);
  t.Add("_mover", &ShakeTruck::_mover)
      .Add("_unit", &ShakeTruck::_unit)
      .Add("_obstacleShake", &ShakeTruck::_obstacleShake)
      .Add("_dieShake", &ShakeTruck::_dieShake)
      .Add("_damageShake", &ShakeTruck::_damageShake)
      .Add("_delayObstacleShake", &ShakeTruck::_delayObstacleShake)
      .Add("_fx", &ShakeTruck::_fx)
      .Add("_disableObjects", &ShakeTruck::_disableObjects)
      .Add("_impulse", &ShakeTruck::_impulse);
}

void ShakeTruck::Initialize() {
  if (_mover)
    platform::rx::WatchValue<bool>(_mover->IsMoving(), [this](const bool& moving) {
      if (moving)
        StartShake();
      else
        StopShake();
    }).AddTo(this);
  if (_unit) {
    // Every value above 0 shakes, the truck's first report included: a new truck gets one hit shake.
    platform::rx::WatchValue<int>(_unit->HP(), [this](const int& hp) {
      // A drop to 0 gives no hit shake; the blast at death comes from the IsDie watch below.
      if (hp > 0) Explosion(_damageShake);
    }).AddTo(this);
    platform::rx::WatchValue<bool>(_unit->IsDie(), [this](const bool& dead) {
      if (!dead) return;
      if (_fx) _fx->Play();
      DestroyTheUnit();
    }).AddTo(this);
  }
  platform::rx::EveryUpdate([this] {
    if (!platform::Input::KeyDown(platform::Key::E)) return;
    if (_fx) _fx->Play();
    Explosion(_dieShake);
  }).AddTo(this);
}

// The timer is not tied to the component, so disabling has to end it here.
void ShakeTruck::OnDisable() { StopShake(); }

void ShakeTruck::StartShake() {
  // Ends a timer that may still run, so a restart never leaves two shaking at once.
  StopShake();
  // The first road shake comes one period after the truck sets off.
  _shaking = platform::rx::Interval(_delayObstacleShake, [self = platform::Ref<ShakeTruck>(this)] {
    if (self) self->Explosion(self->_obstacleShake);
  });
}

void ShakeTruck::StopShake() { _shaking.Dispose(); }

void ShakeTruck::DestroyTheUnit() {
  for (auto& part : _disableObjects)
    if (part) part->SetActive(false);
  // The body has to stop being kinematic before the blast below, since a kinematic body does not
  // react to forces.
  if (auto* rb = Rb()) {
    rb->SetUseGravity(true);
    rb->SetKinematic(false);
  }
  if (_impulse) _impulse->GenerateImpulse();
  Explosion(_dieShake);
}

CONVOY_COMPONENT(ShakeTruck);

}  // namespace game
