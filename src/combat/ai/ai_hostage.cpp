/*
 * Sends the hostage walking on request and from then on checks each physics step whether it can
 * still be seen, destroying its object once it cannot.
 */
#include "combat/ai/ai_hostage.h"

#include "combat/units/movable.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/reactive/streams.h"
#include "platform/render/camera.h"

namespace game {

void AIHostage::Fields(platform::FieldTable& t) { t.Add("_renderer", &AIHostage::_renderer); }

void AIHostage::Bind() {
  _camera.Reset(platform::Camera::main());
  _mover = gameObject()->GetComponent<IMovable>();
}

void AIHostage::StartMove() {
  // The cage may open before this component's first start.
  if (!_mover) Bind();
  if (_mover && _camera) {
    // Only the height is dropped: a camera at (3, 12, -5) gives the goal (3, 0, -5).
    const platform::Vec3 c = _camera->transform()->Position();
    _mover->StartMove(platform::Vec3(c.x, 0.f, c.z));
  }
  platform::rx::EveryFixedUpdate([this] { CheckVisibleCamera(); }).AddTo(this);
}

void AIHostage::CheckVisibleCamera() {
  // A missing renderer counts as out of view.
  if (!_renderer || !_renderer->isVisible()) platform::Destroy(gameObject());
}

CONVOY_COMPONENT(AIHostage);

}  // namespace game
