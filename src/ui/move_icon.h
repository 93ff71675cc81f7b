// The icon that flies from a world point to the coin counter and goes back to its pool when it stops.
// Here it is the harmless stand-in the placeholder icon pool lends: it shows for a moment where it is
// put and then reports that it stopped. The flight itself comes with the icon pool's work.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/reactive/event.h"
#include "platform/reactive/routine.h"

namespace game {

class MoveIcon final : public platform::Component {
 public:
  // Raised with the icon when its run ends.
  platform::Event<MoveIcon*> OnStopped;

  // Starts the icon's run at a world point.
  void SetPositionAndStartMove(const platform::Vec3& position);
  bool IsRunning() const { return _running; }

  static constexpr double RunSeconds = 0.5;

 private:
  static platform::Routine Run(platform::Ref<MoveIcon> icon);
  void Stopped();

  bool _running = false;
};

}  // namespace game
