#include "ui/move_icon.h"

#include "platform/core/game_object.h"
#include "platform/core/types.h"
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
  transform()->SetPosition(position);
  gameObject()->SetActive(true);
  _running = true;
  platform::StartRoutine(Run(this), this);
}

CONVOY_COMPONENT(MoveIcon);

}  // namespace game
