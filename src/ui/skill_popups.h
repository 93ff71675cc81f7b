// The screens of the two aiming skills: the grenade popup with its fire button and the sniper popup
// whose crosshair follows, in screen space, the point the sniper aims at.
#pragma once

#include "platform/reactive/event.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"
#include "ui/popup.h"

namespace game {

class GrenadePopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  // Every click of the fire button.
  platform::Event<> OnButtonClick;

  void Start() override;

 private:
  platform::Ref<platform::Button> _button;
};

class SnipeSkillPopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  // The crosshair follows its target for as long as the popup's object is enabled, open or not.
  void OnEnable() override;
  void OnDisable() override;

  platform::Transform* Target() const { return _target.Get(); }
  void SetTarget(platform::Transform* target) { _target.Reset(target); }

 private:
  void Moving();

  float _speed = 0;
  platform::Ref<platform::Transform> _snipe;
  platform::Subscription _moveMouse;
  platform::Ref<platform::Camera> _camera;
  platform::Ref<platform::Transform> _target;
};

}  // namespace game
