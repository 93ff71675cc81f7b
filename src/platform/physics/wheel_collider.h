// A wheel of a vehicle body (Bullet's raycast vehicle): it sits on an object at or under the body and
// holds the body up with a spring, drives it with motor torque, brakes it and steers it.
//
// Geometry: the suspension's top is the wheel object's position plus "center"; the wheel hangs straight
// down the body's -Y from there, "suspensionDistance" at rest, and touches ground with "radius". The wheel
// rolls about the body's X axis and faces the body's +Z.
//
// Fields: "radius" (0.5), "suspensionDistance" (0.3), "suspensionStiffness" (20: spring force per metre of
// compression, per kilogram of the body), "dampingCompression" (4.4), "dampingRelaxation" (2.3),
// "frictionSlip" (10.5: grip; larger holds the road harder), "rollInfluence" (0.1: how much side forces
// roll the body; lower is steadier), "maxSuspensionForce" (1e6 N), "steerAngle" (0), "motorTorque" (0),
// "brakeTorque" (0), "visual" (an object the wheel's pose is written to each step, optional).
//
// steerAngle is in degrees, positive to the right: the wheel's forward turns from the body's +Z toward +X
// (a clockwise turn seen from above). motorTorque (N m) pushes the wheel forward with motorTorque / radius
// newtons; brakeTorque (N m) holds it back with up to brakeTorque / radius newtons. A body whose velocity
// the game writes every step still turns with its steered wheels: their side grip yaws it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace platform {

class Rigidbody;
class Transform;
namespace physics_detail {
struct Access;
}

class WheelCollider : public Component {
 public:
  float steerAngle() const { return steerAngle_; }
  void SetSteerAngle(float degrees) { steerAngle_ = degrees; }
  float motorTorque() const { return motorTorque_; }
  void SetMotorTorque(float nm) { motorTorque_ = nm; }
  float brakeTorque() const { return brakeTorque_; }
  void SetBrakeTorque(float nm) { brakeTorque_ = nm; }
  float radius() const { return radius_; }
  float suspensionDistance() const { return suspensionDistance_; }

  // The body this wheel belongs to, or nullptr while it has none.
  Rigidbody* attachedRigidbody() const;
  // As of the last fixed step.
  bool isGrounded() const { return grounded_; }
  // Revolutions per minute, positive rolling forward.
  float rpm() const { return rpm_; }
  // Wheel centre and orientation (steering and rolling included), as of the last fixed step.
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  // Where the wheel touches the ground, when grounded.
  bool GetGroundHit(Vec3& point, Vec3& normal) const;

  static void Fields(FieldTable& t);
  void OnAttach() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct physics_detail::Access;
  float radius_ = 0.5f;
  float suspensionDistance_ = 0.3f;
  float suspensionStiffness_ = 20.f;
  float dampingCompression_ = 4.4f;
  float dampingRelaxation_ = 2.3f;
  float frictionSlip_ = 10.5f;
  float rollInfluence_ = 0.1f;
  float maxSuspensionForce_ = 1e6f;
  Vec3 center_{0};
  float steerAngle_ = 0;
  float motorTorque_ = 0;
  float brakeTorque_ = 0;
  Ref<Transform> visual_;

  Rigidbody* body_ = nullptr;  // the vehicle this wheel is registered with
  bool grounded_ = false;
  float rpm_ = 0;
  Vec3 pose_position_{0};
  Quat pose_rotation_{1, 0, 0, 0};
  Vec3 ground_point_{0}, ground_normal_{0, 1, 0};
};

}  // namespace platform
