// The convoy truck drives itself after its follow target (the track leader): while it moves, every
// physics step it sets its horizontal velocity along its own forward direction (_speed x the fixed
// step, so _speed 300 is 6 m/s on level ground) and turns its front wheels toward the target, at
// most 28 degrees either way. It never plans a path; the turning comes from the steered wheels.
//
// StopMove() ends the drive and starts a slow-down of _stopDuration seconds in physics steps (the
// velocity falls linearly from what it was); nothing ends a slow-down early, and while one overlaps
// a resumed drive the slow-down's write comes last in each step. The truck's death ends the drive at
// once, without a slow-down. Developer keys: M starts the truck, S stops it.
#pragma once

#include <vector>

#include "combat/units/movable.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/reactive/observable.h"
#include "platform/reactive/routine.h"

namespace game {

class UnitBase;

class TruckMover final : public platform::Component, public IMovable {
 public:
  static void Fields(platform::FieldTable& t);

  platform::Transform* FollowTarget() const override { return _followTarget.Get(); }
  void SetFollowTarget(platform::Transform* target) override { _followTarget.Reset(target); }
  void StartMove() override;
  void StopMove() override;
  // Only units are sent to points: these raise NotImplementedError.
  void StartMove(const platform::Vec3& point) override;
  void MoveToPoint(const platform::Vec3& point) override;
  void MoveToPointForce(const platform::Vec3& point) override;

  // Ends the drive, without touching the velocity.
  void DisableMoving();
  void DisableWheels() { DisableMoving(); }

  // True exactly while the drive runs.
  const platform::ObservableValue<bool>& IsMoving() const { return _isMoving; }

  // The steer angle for a truck facing `forward` with its target `toTarget` away: the angle between
  // them (the vertical part of `toTarget` dropped), positive when the target lies to the right or
  // straight ahead or behind, limited to +-28 degrees.
  static float SteerAngle(const platform::Vec3& forward, platform::Vec3 toTarget);
  static constexpr float _maxAngle = 28.f;

  void Start() override;
  void OnDisable() override;

 private:
  void Move();
  void Rotate();
  static platform::Routine StopMoving(platform::Ref<platform::Rigidbody> rb, float duration);

  platform::Ref<platform::Rigidbody> _rb;
  float _speed = 0;
  float _stopDuration = 1.f;
  platform::Ref<UnitBase> _unit;
  std::vector<platform::Ref<platform::WheelCollider>> _forwardWheels;
  platform::Subscription _moving;
  platform::ObservableValue<bool> _isMoving{false};
  platform::Ref<platform::Transform> _followTarget;
};

}  // namespace game
