/*
 * Binds the finger named by the level's UI template, moves it in the plane z = 0 and shows or
 * hides it; without a bound finger these calls do nothing.
 */
#include "ui/tutor_popup.h"

#include "platform/core/game_object.h"
#include "platform/core/types.h"

namespace game {

void TutorPopup::Fields(platform::FieldTable& t) {
  // The base popup's fields must be added too, or templates could not set them here.
  Popup::Fields(t);
  t.Add("_finger", &TutorPopup::_finger).Add("_fingerAnimation", &TutorPopup::_fingerAnimation);
}

void TutorPopup::Start() { _camera.Reset(platform::Camera::main()); }

void TutorPopup::SetFingerPosition(platform::Vec3 position) {
  if (_finger) _finger->SetPosition({position.x, position.y, 0.f});
}

void TutorPopup::SetActive() {
  if (_finger) _finger->gameObject()->SetActive(true);
}

void TutorPopup::SetInactive() {
  if (_finger) _finger->gameObject()->SetActive(false);
}

CONVOY_COMPONENT(TutorPopup);

}  // namespace game
