/*
 * Registers the click clip's handler before calling Initialize, so a handler that a subclass adds
 * there comes after it.
 */
#include "ui/button_animation_base.h"

namespace game {

void ButtonAnimationBase::Fields(platform::FieldTable& t) {
  t.Add("button", &ButtonAnimationBase::button).Add("buttonAnimation", &ButtonAnimationBase::buttonAnimation);
}

void ButtonAnimationBase::Start() {
  if (button)
    button->OnClick([this] {
      if (buttonAnimation) buttonAnimation->Play();
    }).AddTo(this);
  Initialize();
}

}  // namespace game
