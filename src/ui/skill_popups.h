// The screens of the two aiming skills: the grenade popup with its fire button and the sniper popup
// whose crosshair follows, in screen space, the point the sniper aims at.
#pragma once

#include "ui/popup.h"
#include "platform/reactive/event.h"

namespace game {

class GrenadePopup final : public Popup {
 public:
  // Every click of the fire button.
  platform::Event<> OnButtonClick;
};

class SnipeSkillPopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  void OnEnable() override;
  void OnDisable() override;

  platform::Transform* Target() const { return _target.Get(); }
  void SetTarget(platform::Transform* target) { _target.Reset(target); }

 private:
  void Moving();

  float _speed = 0;
  platform::Ref<platform::Transform> _snipe;
  platform::Subscription _moveMouse;
  platform::Ref<platform::Transform> _target;
};

}  // namespace game
