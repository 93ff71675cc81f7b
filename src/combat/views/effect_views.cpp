#include "combat/views/effect_views.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/types.h"

namespace game {

using platform::Vec3;

void Tracer::Fields(platform::FieldTable& t) { t.Add("_model", &Tracer::_model).Add("_length", &Tracer::_length); }

void Tracer::OnEnable() {
  // A bullet is placed while inactive, then woken: the jump from the pool is not a flight.
  _last = transform()->Position();
  if (_model && !_measured) {
    _thickness = _model->LocalScale();
    _measured = true;
  }
  if (_model) _model->gameObject()->SetActive(false);
}

void Tracer::LateUpdate() {
  if (!_model) return;
  const Vec3 now = transform()->Position();
  const Vec3 step = now - _last;
  _last = now;
  const float moved = glm::length(step);
  const bool flying = moved > 1e-4f;
  if (_model->gameObject()->activeSelf() != flying) _model->gameObject()->SetActive(flying);
  if (!flying) return;
  // The streak trails behind the bullet, as long as this frame's way (but no longer than _length).
  const float length = std::clamp(moved, _thickness.z, _length);
  _model->SetForward(step / moved);
  _model->SetLocalScale({_thickness.x, _thickness.y, length});
  _model->SetPosition(now - step / moved * (length * 0.5f));
}

void FxRing::Fields(platform::FieldTable& t) { t.Add("_fx", &FxRing::_fx).Add("_ring", &FxRing::_ring); }

void FxRing::LateUpdate() {
  if (!_ring) return;
  const bool on = _fx && _fx->isPlaying();
  if (_ring->enabled() != on) _ring->SetEnabled(on);
}

CONVOY_COMPONENT(Tracer);
CONVOY_COMPONENT(FxRing);

}  // namespace game
