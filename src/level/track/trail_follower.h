// The track leader: a spline follower runs it along the level's track and the truck steers after
// it. Every physics step its speed is set from its distance to the truck: _maxSpeed with the truck
// at its own position, falling linearly to 0 at _maxDistance and beyond, so the leader waits while
// the truck stands at a stop point. The distance has no direction: a truck ahead slows it too.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/spline/spline.h"

namespace game {

class TrailFollower final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  // The truck's transform; set by the convoy service when it creates the truck.
  platform::Transform* Truck() const { return _truck.Get(); }
  void SetTruck(platform::Transform* truck) { _truck.Reset(truck); }
  // The level progress bar reads its progress.
  platform::SplineFollower* SplineFollower() const { return _splineFollower.Get(); }
  float MaxDistance() const { return _maxDistance; }
  float MaxSpeed() const { return _maxSpeed; }

  // The follow speed for a truck `distance` away.
  float SpeedAt(float distance) const;

  void Start() override;

 private:
  void FollowSpeed();

  float _maxDistance = 0;
  float _maxSpeed = 0;
  platform::Ref<platform::SplineFollower> _splineFollower;
  platform::Ref<platform::Transform> _truck;
};

}  // namespace game
