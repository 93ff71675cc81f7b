// The tutorial's screen: a finger that points at the action-bar item the player should tap. Only the
// tutorial opens and closes it; the finger's own clip makes it tap.
#pragma once

#include "platform/animation/animation.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"
#include "platform/render/camera.h"
#include "ui/popup.h"

namespace game {

class TutorPopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  void Start() override;

  platform::Transform* Finger() const { return _finger.Get(); }
  // Puts the finger at (x, y, 0) in world space; for a screen canvas that is window pixels.
  void SetFingerPosition(platform::Vec3 position);
  void SetActive();
  void SetInactive();

 private:
  platform::Ref<platform::Transform> _finger;
  platform::Ref<platform::Animation> _fingerAnimation;
  platform::Ref<platform::Camera> _camera;
};

}  // namespace game
