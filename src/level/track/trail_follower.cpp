/*
 * Each physics step turns the gap between leader and truck into a follow speed for the spline
 * follower.
 */
#include "level/track/trail_follower.h"

#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/types.h"
#include "platform/reactive/streams.h"

namespace game {

void TrailFollower::Fields(platform::FieldTable& t) {
  t.Add("_maxDistance", &TrailFollower::_maxDistance)
      .Add("_maxSpeed", &TrailFollower::_maxSpeed)
      .Add("_splineFollower", &TrailFollower::_splineFollower);
}

void TrailFollower::Start() { platform::rx::EveryFixedUpdate([this] { FollowSpeed(); }).AddTo(this); }

// With _maxDistance 10 and _maxSpeed 8, a gap of 2.5 gives k = 0.25 and speed 6. A _maxDistance of
// 0 or less gives k = 1, so the leader stands still.
float TrailFollower::SpeedAt(float distance) const {
  const float k = _maxDistance > 0 ? platform::math::Clamp01(distance / _maxDistance) : 1.f;
  return _maxSpeed + (0 - _maxSpeed) * k;
}

void TrailFollower::FollowSpeed() {
  platform::Transform* truck = Truck();
  if (!truck || !_splineFollower) return;
  _splineFollower->SetFollowSpeed(SpeedAt(platform::math::Distance(transform()->Position(), truck->Position())));
}

CONVOY_COMPONENT(TrailFollower);

}  // namespace game
