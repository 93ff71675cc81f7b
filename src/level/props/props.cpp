/*
 * Moves and turns small objects step by step and reports a button press as a win or a loss. The
 * billboard and the spinner register their own update callbacks, tied to their component's life,
 * while the light cookie uses the engine's Update. The spinner adds to its current rotation at
 * each step; the cookie works out its place anew from the time.
 */
#include "level/props/props.h"

#include <cmath>

#include "framework/events/event_bus.h"
#include "framework/services/all_services.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/reactive/streams.h"
#include "platform/render/camera.h"

namespace game {

void Billboard::Start() {
  // Looked up once; if that camera goes away, the object keeps its last facing.
  _camera.Reset(platform::Camera::main());
  platform::rx::EveryUpdate([this] { Rotate(); }).AddTo(this);
}

void Billboard::Rotate() {
  if (_camera) transform()->SetForward(_camera->transform()->Forward());
}

void RotateObject::Fields(platform::FieldTable& t) {
  t.Add("_targetRotate", &RotateObject::_targetRotate)
      .Add("_rotateSpeed", &RotateObject::_rotateSpeed)
      .Add("_direction", &RotateObject::_direction);
}

void RotateObject::StartRotate() {
  // A call while already spinning changes nothing, so steps do not pile up and double the speed.
  if (!_rotating.IsDisposed()) return;
  _rotating = platform::rx::EveryFixedUpdate([this] { Rotating(); });
  _rotating.AddTo(this);
}

void RotateObject::StopRotate() { _rotating.Dispose(); }

void RotateObject::Rotating() {
  if (!_targetRotate) return;
  // With speed 1 and a 0.02 s physics step this is 1 * 50 * 0.02 = 1 degree a step, or 50 degrees
  // a second.
  const float deg = _rotateSpeed * _additionalSpeed * platform::Time::fixedDeltaTime();
  platform::Transform* t = _targetRotate.Get();
  // Multiplied on the right, so _direction is an axis of the target itself and turns with it.
  t->SetLocalRotation(t->LocalRotation() * platform::math::AngleAxis(deg, _direction));
}

void LightCookieMovement::Fields(platform::FieldTable& t) {
  t.Add("m_cycleDurationXZ", &LightCookieMovement::m_cycleDurationXZ)
      .Add("m_movementPathX", &LightCookieMovement::m_movementPathX)
      .Add("m_movementPathZ", &LightCookieMovement::m_movementPathZ)
      .Add("m_movementMagnitudeXZ", &LightCookieMovement::m_movementMagnitudeXZ)
      .Add("m_movementTimeOffsetXZ", &LightCookieMovement::m_movementTimeOffsetXZ);
}

// Each later position is an offset from this one, so rounding errors do not add up to a drift.
void LightCookieMovement::Awake() { m_initialPosition = transform()->Position(); }

void LightCookieMovement::UpdateMotion() {
  const double now = platform::Time::time();
  // A zero cycle would divide by zero: such an axis stays at the curve's start.
  const auto phase = [now](float cycle) {
    // Wrapped in double before narrowing, which keeps the motion smooth after a long run. At 50 s
    // with a 20 s cycle the remainder is 10 and the phase 0.5.
    return cycle > 0 ? static_cast<float>(std::fmod(now, static_cast<double>(cycle)) / cycle) : 0.f;
  };
  // The offset is added after the wrap, so the curve can be asked past 1: 0.75 + 0.5 gives 1.25.
  const float x = m_movementPathX.Evaluate(phase(m_cycleDurationXZ.x) + m_movementTimeOffsetXZ.x) * m_movementMagnitudeXZ.x;
  // The second component of each XZ pair belongs to the Z axis.
  const float z = m_movementPathZ.Evaluate(phase(m_cycleDurationXZ.y) + m_movementTimeOffsetXZ.y) * m_movementMagnitudeXZ.y;
  transform()->SetPosition(m_initialPosition + platform::Vec3(x, 0, z));
}

void ButtonTrigger::Fields(platform::FieldTable& t) { t.Add("_triggerType", &ButtonTrigger::_triggerType); }

void ButtonTrigger::Awake() {
  _button.Reset(gameObject()->GetComponent<platform::Button>());
  _eventBus = AllServices::Container().Single<IEventBus>();
  if (_button) _button->OnClick([this] { OnButtonClick(); }).AddTo(this);
}

void ButtonTrigger::OnButtonClick() {
  if (_eventBus) {
    if (_triggerType == TriggerType::Win) _eventBus->BroadcastPlayerWin();
    if (_triggerType == TriggerType::Lose) _eventBus->BroadcastPlayerLose();
  }
  // Acts once.
  if (_button) _button->interactable = false;
}

CONVOY_COMPONENT(Billboard);
CONVOY_COMPONENT(RotateObject);
CONVOY_COMPONENT(LightCookieMovement);
CONVOY_COMPONENT(ButtonTrigger);

}  // namespace game
