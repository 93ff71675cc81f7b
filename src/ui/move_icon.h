// The icon that shows up where a unit paying coins died (or a cage was opened), waits a moment, flies
// to the action bar's coin counter, plays its hide clip, waits again and reports that it stopped, so
// that its pool takes it back. Decoration only: the coins or cards are credited before it starts.
//
// Its run goes on whatever becomes of its active flag; only destroying the icon ends it. The start
// point is projected with the scene's main camera, taken again once the last one died with its scene.
#pragma once

#include <string>

#include "platform/animation/animation.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/reactive/event.h"
#include "platform/reactive/routine.h"
#include "platform/render/camera.h"

namespace game {

class OverlayPopup;

class MoveIcon final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void OnEnable() override;

  // Raised with the icon when its run ends.
  platform::Event<MoveIcon*> OnStopped;

  // Starts the icon's run at a world point: it is placed at that point's screen projection and shown.
  void SetPositionAndStartMove(const platform::Vec3& position);

  // From the start of a run until it stops.
  bool IsRunning() const { return _running; }
  float Duration() const { return _duration; }
  float WaitTime() const { return _waitTime; }
  platform::Transform* Target() const { return _target.Get(); }

 private:
  void Initialize();
  void CallOnStopped();
  static platform::Routine Run(platform::Ref<MoveIcon> icon);

  float _duration = 0;
  float _waitTime = 0;
  platform::Ref<platform::Animation> _animation;
  std::string _hide;
  bool _isInitialized = false;
  platform::Ref<OverlayPopup> _overlayPopup;
  platform::Ref<platform::Transform> _target;
  platform::Ref<platform::Camera> _camera;
  bool _running = false;
};

}  // namespace game
