// Base of the clickable list items (action-bar items, shop cards) and of the income and energy
// upgrade buttons: every click plays the button's click clip; each kind has one start-up step.
#pragma once

#include "platform/animation/animation.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/widgets.h"

namespace game {

class ButtonAnimationBase : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  // Wires the click clip, then runs the kind's own start-up step.
  void Start() override;

 protected:
  virtual void Initialize() = 0;

  platform::Ref<platform::Button> button;
  // Its default clip is the click clip.
  platform::Ref<platform::Animation> buttonAnimation;
};

}  // namespace game
