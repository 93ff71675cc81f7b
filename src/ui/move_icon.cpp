#include "ui/move_icon.h"

#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/render/camera.h"
#include "platform/reactive/routine.h"

namespace game {

platform::Routine MoveIcon::Run(platform::Ref<MoveIcon> icon) {
  co_await platform::Seconds(RunSeconds);
  if (icon) icon->Stopped();
}

void MoveIcon::Stopped() {
  _running = false;
  OnStopped.Invoke(this);
}

void MoveIcon::SetPositionAndStartMove(const platform::Vec3& position) {
  // Screen-space icons stand at the camera's projection of the world point.
  const platform::Camera* camera = platform::Camera::main();
  transform()->SetPosition(camera ? camera->WorldToScreenPoint(position) : position);
  gameObject()->SetActive(true);
  _running = true;
  platform::StartRoutine(Run(this), this);
}

CONVOY_COMPONENT(MoveIcon);

}  // namespace game
