#include "level/truck/truck_mover.h"

#include <algorithm>
#include <cmath>

#include "combat/units/unit_base.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/input/input.h"
#include "platform/reactive/streams.h"

namespace game {

void TruckMover::Fields(platform::FieldTable& t) {
  t.Add("_rb", &TruckMover::_rb)
      .Add("_speed", &TruckMover::_speed)
      .Add("_stopDuration", &TruckMover::_stopDuration)
      .Add("_forwardWheels", &TruckMover::_forwardWheels);
}

void TruckMover::Start() {
  _unit.Reset(gameObject()->GetComponent<UnitBase>());
  if (_unit)
    platform::rx::WatchValue<bool>(_unit->IsDie(), [this](const bool& dead) {
      if (dead) DisableMoving();
    }).AddTo(this);
  platform::rx::EveryUpdate([this] {
    if (platform::Input::KeyDown(platform::Key::M)) StartMove();
  }).AddTo(this);
  platform::rx::EveryUpdate([this] {
    if (platform::Input::KeyDown(platform::Key::S)) StopMove();
  }).AddTo(this);
}

void TruckMover::OnDisable() { DisableMoving(); }

void TruckMover::StartMove() {
  if (_isMoving.Value()) return;
  _isMoving = true;
  // Not tied to the component: the drive ends only through DisableMoving (also run on disable).
  _moving = platform::rx::EveryFixedUpdate([self = platform::Ref<TruckMover>(this)] {
    if (self) self->Move();
  });
}

void TruckMover::StopMove() {
  if (!_isMoving.Value()) return;
  DisableMoving();
  platform::StartRoutine(StopMoving(_rb, _stopDuration));
}

void TruckMover::DisableMoving() {
  _moving.Dispose();
  _isMoving = false;
}

void TruckMover::StartMove(const platform::Vec3&) { throw NotImplementedError("TruckMover.StartMove(point)"); }
void TruckMover::MoveToPoint(const platform::Vec3&) { throw NotImplementedError("TruckMover.MoveToPoint"); }
void TruckMover::MoveToPointForce(const platform::Vec3&) { throw NotImplementedError("TruckMover.MoveToPointForce"); }

void TruckMover::Move() {
  if (!_rb) return;
  const float v = _speed * platform::Time::fixedDeltaTime();
  const platform::Vec3 f = transform()->Forward();
  _rb->SetVelocity({f.x * v, _rb->velocity().y, f.z * v});
  Rotate();
}

void TruckMover::Rotate() {
  platform::Transform* target = FollowTarget();
  if (!target) return;
  const float angle = SteerAngle(transform()->Forward(), target->Position() - transform()->Position());
  for (auto& wheel : _forwardWheels)
    if (wheel) wheel->SetSteerAngle(angle);
}

float TruckMover::SteerAngle(const platform::Vec3& forward, platform::Vec3 toTarget) {
  toTarget.y = 0;
  const double n = std::sqrt(static_cast<double>(glm::dot(forward, forward)) * glm::dot(toTarget, toTarget));
  float angle = 0;
  if (n >= 1e-15) {
    const double c = std::clamp(static_cast<double>(glm::dot(forward, toTarget)) / n, -1.0, 1.0);
    angle = static_cast<float>(std::acos(c) * 57.29578);
  }
  const float sign = glm::dot(platform::Vec3(0, 1, 0), glm::cross(forward, toTarget)) >= 0 ? 1.f : -1.f;
  return std::clamp(sign * angle, -_maxAngle, _maxAngle);
}

platform::Routine TruckMover::StopMoving(platform::Ref<platform::Rigidbody> rb, float duration) {
  if (!rb) co_return;
  const platform::Vec3 start = rb->velocity();
  // The time is counted in whole steps, so a 1 s slow-down in 0.02 s steps makes 50 writes, the last
  // 2 % of the start, without a stray 51st write from rounding.
  int steps = 0;
  for (float t = 0; t < duration; t = static_cast<float>(++steps) * platform::Time::fixedDeltaTime()) {
    // The truck may go with its level while it slows down.
    if (!rb) co_return;
    // Only the horizontal part slows down; the vertical is left to physics, as the drive leaves it.
    // Forcing the sag the truck had when it braked for a whole second pressed it into the ground.
    const float k = 1.f - platform::math::Clamp01(t / duration);
    rb->SetVelocity({start.x * k, rb->velocity().y, start.z * k});
    co_await platform::FixedStep{};
  }
}

CONVOY_COMPONENT(TruckMover);

}  // namespace game
