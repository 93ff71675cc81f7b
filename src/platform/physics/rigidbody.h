// A rigid body: the colliders on its object and below it (up to the next body) move with it as one.
// Live from instantiation (OnAttach), so another component's Awake can read or set its velocity.
//
// Fields: "mass" (1, kg), "drag" and "angularDrag" (0 and 0.05: the share of velocity lost per second,
// 0..1), "useGravity" (true), "isKinematic" (false), "centerOfMass" ([0, 0, 0], in the object's axes),
// "freezeRotation" (false; true stops every turn, the one its steered wheels would give included).
//
// A kinematic body follows its object's transform (navigation units, code-driven movers): forces and
// velocity writes do nothing, but it pushes dynamic bodies and sets off triggers. A dynamic body moves
// its object after every fixed step; moving the object in code teleports the body. Angular velocity is
// in radians per second about world axes.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/physics/physics.h"

namespace platform {

namespace physics_detail {
struct BodyState;
struct Access;
}  // namespace physics_detail

class Rigidbody : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  Vec3 angularVelocity() const;
  void SetAngularVelocity(const Vec3& w);

  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool on);
  bool isKinematic() const { return isKinematic_; }
  void SetKinematic(bool on);
  float mass() const { return mass_; }
  void SetMass(float kg);
  float drag() const { return drag_; }
  void SetDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float d);
  bool freezeRotation() const { return freezeRotation_; }
  void SetFreezeRotation(bool on);
  const Vec3& centerOfMass() const { return centerOfMass_; }
  Vec3 worldCenterOfMass() const;

  // The body's pose (the object's, as of the last step or sync).
  Vec3 position() const;
  Quat rotation() const;
  // Moves the object and the body at once (a teleport for a dynamic body).
  void MovePosition(const Vec3& p);
  void MoveRotation(const Quat& q);

  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
  // Force at a world point: also turns the body.
  void AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  // A blast at `position`. With d = the distance from `position` to the body's centre of mass:
  //   nothing when radius > 0 and d >= radius; otherwise strength = force * (1 - d / radius)
  //   (full force at any distance when radius <= 0), linear falloff;
  //   direction = from `position` lowered by `upwardsModifier` along world up, to the centre of mass,
  //   normalised (straight up when they coincide), so a positive modifier lifts the body;
  //   applied at the centre of mass (no spin) as AddForce(direction * strength, mode).
  void AddExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  bool IsSleeping() const;
  void Sleep();
  void WakeUp();
  bool IsInWorld() const;

  static void Fields(FieldTable& t);
  void OnAttach() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct physics_detail::Access;
  float mass_ = 1.f;
  float drag_ = 0.f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  bool freezeRotation_ = false;
  Vec3 centerOfMass_{0};
  Vec3 pendingVelocity_{0};  // velocity set while the body is not in the world
  physics_detail::BodyState* state_ = nullptr;
};

}  // namespace platform
