// Small level props the engine runs on its own: a sprite that faces the way the main camera faces, a
// spinner, a light cookie drifting along two curves, and a demo button that wins or loses the level.
#pragma once

#include "platform/animation/curve.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"
#include "platform/ui/widgets.h"

namespace platform {
class Camera;
}

namespace game {

class IEventBus;

class Billboard final : public platform::Component {
 public:
  void Start() override;
  // Takes the camera's facing (not a direction toward the camera).
  void Rotate();

 private:
  platform::Ref<platform::Camera> _camera;
};

class RotateObject final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  static constexpr float _additionalSpeed = 50.f;

  float Speed() const { return _rotateSpeed; }
  void SetSpeed(float speed) { _rotateSpeed = speed; }
  void StartRotate();
  // Ends the spin; a later StartRotate spins again.
  void StopRotate();
  // One spin step of a physics step's length.
  void Rotating();

  void Start() override { StartRotate(); }

 private:
  platform::Ref<platform::Transform> _targetRotate;
  float _rotateSpeed = 1.f;
  platform::Vec3 _direction{0, 1, 0};
  platform::Subscription _rotating;
};

class LightCookieMovement final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Awake() override;
  void Update() override { UpdateMotion(); }
  void UpdateMotion();

 private:
  platform::Vec2 m_cycleDurationXZ{20, 20};
  platform::AnimationCurve m_movementPathX;
  platform::AnimationCurve m_movementPathZ;
  platform::Vec2 m_movementMagnitudeXZ{1, 1};
  platform::Vec2 m_movementTimeOffsetXZ{0, 0};
  platform::Vec3 m_initialPosition{0};
};

enum class TriggerType { Win = 0, Lose = 1 };

class ButtonTrigger final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Awake() override;
  void OnButtonClick();

 private:
  TriggerType _triggerType = TriggerType::Win;
  platform::Ref<platform::Button> _button;
  IEventBus* _eventBus = nullptr;
};

}  // namespace game

CONVOY_ENUM_NAMES(game::TriggerType, "Win", "Lose");
