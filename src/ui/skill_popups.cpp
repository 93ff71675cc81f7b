/*
 * Forwards button clicks as an event in one popup and places an image over a world position on
 * every update in the other. The sniper popup's update runs from OnEnable to OnDisable and does
 * nothing until SetTarget has supplied a target.
 */
#include "ui/skill_popups.h"

#include "platform/core/types.h"
#include "platform/reactive/streams.h"

namespace game {

void GrenadePopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_button", &GrenadePopup::_button);
}

void GrenadePopup::Start() {
  if (_button) _button->OnClick([this] { OnButtonClick.Invoke(); }).AddTo(this);
}

void SnipeSkillPopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_speed", &SnipeSkillPopup::_speed).Add("_snipe", &SnipeSkillPopup::_snipe);
}

void SnipeSkillPopup::OnEnable() {
  _moveMouse = platform::rx::EveryUpdate([this] { Moving(); });
}

// Ends the update started by OnEnable; without this, each further enabling could leave another one
// running.
void SnipeSkillPopup::OnDisable() { _moveMouse.Dispose(); }

void SnipeSkillPopup::Moving() {
  if (!_target) return;
  // The level scene (and its main camera) is loaded anew for every level.
  if (!_camera) _camera.Reset(platform::Camera::main());
  if (!_camera || !_snipe) return;
  // The target's world position is projected anew on each update, so the image follows when either
  // the target or the camera moves.
  _snipe->SetPosition(_camera->WorldToScreenPoint(_target->Position()));
}

CONVOY_COMPONENT(GrenadePopup);
CONVOY_COMPONENT(SnipeSkillPopup);

}  // namespace game
