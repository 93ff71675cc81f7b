// The movement interface of the truck and of every unit that moves. The truck drives after its
// follow target only; units also head for points (UnitMover).
#pragma once

#include <stdexcept>

#include "platform/core/math.h"
#include "platform/core/transform.h"

namespace game {

// An operation that a mover does not support.
class NotImplementedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class IMovable {
 public:
  virtual ~IMovable() = default;
  // What StartMove() follows.
  virtual platform::Transform* FollowTarget() const = 0;
  virtual void SetFollowTarget(platform::Transform* target) = 0;
  // Follows FollowTarget until stopped.
  virtual void StartMove() = 0;
  // Heads for a fixed world point until stopped.
  virtual void StartMove(const platform::Vec3& point) = 0;
  // One steering step toward a world point.
  virtual void MoveToPoint(const platform::Vec3& point) = 0;
  // Gives up following and steers once toward a world point.
  virtual void MoveToPointForce(const platform::Vec3& point) = 0;
  virtual void StopMove() = 0;
};

}  // namespace game
