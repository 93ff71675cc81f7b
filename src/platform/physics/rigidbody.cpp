// Rigidbody: the component side of a Bullet rigid body.
#include <algorithm>

#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/physics/internal.h"

namespace platform {

using namespace physics_detail;

Rigidbody::Rigidbody() = default;

// The body leaves the world before its state is freed, so the world is not left pointing at freed
// memory. The state can exist without an impl, in which case only the memory is released.
Rigidbody::~Rigidbody() {
  if (!state_) return;
  if (state_->impl) state_->impl->RemoveBody(this);
  delete state_;
}

// Binds the names directly to the members, so a value set through the table does not pass through
// the setters and their limits. pendingVelocity_ is not among them.
void Rigidbody::Fields(FieldTable& t) {
  t.Add("mass", &Rigidbody::mass_);
  t.Add("drag", &Rigidbody::drag_);
  t.Add("angularDrag", &Rigidbody::angularDrag_);
  t.Add("useGravity", &Rigidbody::useGravity_);
  t.Add("isKinematic", &Rigidbody::isKinematic_);
  t.Add("centerOfMass", &Rigidbody::centerOfMass_);
  t.Add("freezeRotation", &Rigidbody::freezeRotation_);
}
CONVOY_COMPONENT(Rigidbody);

// Added at once only if the object is active and the component enabled; otherwise OnEnable does it
// later.
void Rigidbody::OnAttach() {
  if (gameObject()->activeInHierarchy() && enabled())
    if (auto* impl = CurrentImpl()) impl->AddBody(this);
}
void Rigidbody::OnEnable() {
  // A body that already belongs to a world goes back to that one; the current world is used only
  // when it has none.
  if (auto* impl = state_ && state_->impl ? state_->impl : CurrentImpl()) impl->AddBody(this);
}
void Rigidbody::OnDisable() {
  // Only the body is taken out; state_ itself lives until the destructor.
  if (state_ && state_->impl) state_->impl->RemoveBody(this);
}
void Rigidbody::OnDestroy() {
  if (state_ && state_->impl) state_->impl->RemoveBody(this);
}

// Outside the world this reads back what SetVelocity stored.
Vec3 Rigidbody::velocity() const {
  if (!IsInWorld()) return pendingVelocity_;
  return Gl(state_->body->getLinearVelocity());
}

void Rigidbody::SetVelocity(const Vec3& v) {
  if (!IsInWorld()) {
    pendingVelocity_ = v;
    return;
  }
  // A kinematic body in the world ignores the call, and nothing is stored for when it is released.
  if (isKinematic_) return;
  state_->body->setLinearVelocity(Bt(v));
  // Setting a velocity does not wake a Bullet body, so one asleep would not move without this.
  state_->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const { return IsInWorld() ? Gl(state_->body->getAngularVelocity()) : Vec3(0); }

// Unlike the linear velocity, this is dropped outside the world, where angularVelocity() reads
// zero.
void Rigidbody::SetAngularVelocity(const Vec3& w) {
  if (!IsInWorld() || isKinematic_) return;
  state_->body->setAngularVelocity(Bt(w));
  state_->body->activate(true);
}

void Rigidbody::SetUseGravity(bool on) {
  if (useGravity_ == on) return;
  useGravity_ = on;
  if (!IsInWorld()) return;
  btRigidBody* b = state_->body.get();
  // The flag keeps the world from giving the body its gravity again, and the next call sets the
  // body's own value. Both have to change together.
  b->setFlags(on ? (b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (b->getFlags() | BT_DISABLE_WORLD_GRAVITY));
  b->setGravity(on ? Bt(state_->impl->gravity) : btVector3(0, 0, 0));
  b->activate(true);
}

void Rigidbody::SetKinematic(bool on) {
  if (isKinematic_ == on) return;
  isKinematic_ = on;
  if (!IsInWorld()) return;
  // Read before ReaddBody, so the release below restores the speed from before the switch whatever
  // re-adding does to it.
  const btVector3 v = state_->body->getLinearVelocity();
  state_->impl->ReaddBody(*state_);
  if (on) {
    // Clears leftover motion from its time as a dynamic body.
    state_->body->setLinearVelocity(btVector3(0, 0, 0));
    state_->body->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    // Released where its object stands, moving as it moved while kinematic.
    state_->body->setWorldTransform(Bt(transform()->TransformPoint(centerOfMass_), transform()->Rotation()));
    state_->body->setLinearVelocity(v);
    // Records that the body's pose matches this version of the transform; it has just been set
    // from it.
    state_->written = true;
    state_->written_version = transform()->Version();
  }
}

void Rigidbody::SetMass(float kg) {
  // Bullet takes a mass of zero to mean a static body, so zero and negative values become 0.0001.
  mass_ = std::max(kg, 1e-4f);
  if (IsInWorld()) state_->impl->ReaddBody(*state_);
}
void Rigidbody::SetDrag(float d) {
  drag_ = d;
  // Clamped only on the way to Bullet: with a drag of 3, drag_ holds 3 and the body gets 1. Bullet
  // sets both dampings in one call, so the angular one is passed again.
  if (IsInWorld()) state_->body->setDamping(std::clamp(drag_, 0.f, 1.f), std::clamp(angularDrag_, 0.f, 1.f));
}
void Rigidbody::SetAngularDrag(float d) {
  angularDrag_ = d;
  if (IsInWorld()) state_->body->setDamping(std::clamp(drag_, 0.f, 1.f), std::clamp(angularDrag_, 0.f, 1.f));
}
void Rigidbody::SetFreezeRotation(bool on) {
  freezeRotation_ = on;
  if (!IsInWorld()) return;
  state_->body->setAngularFactor(on ? 0.f : 1.f);
  // A factor of zero stops new torques from having an effect but not the spin already there, so
  // that is cleared too.
  if (on) state_->body->setAngularVelocity(btVector3(0, 0, 0));
}

Vec3 Rigidbody::worldCenterOfMass() const { return transform()->TransformPoint(centerOfMass_); }
Vec3 Rigidbody::position() const { return transform()->Position(); }
Quat Rigidbody::rotation() const { return transform()->Rotation(); }
// Moves the transform and not the body, so the new position can be read back at once.
void Rigidbody::MovePosition(const Vec3& p) { transform()->SetPosition(p); }
void Rigidbody::MoveRotation(const Quat& q) { transform()->SetRotation(q); }

namespace {
// What a force mode applies: the vector Bullet gets, and whether at once (an impulse) or over the step.
std::pair<btVector3, bool> Scaled(const Vec3& f, ForceMode mode, float mass) {
  // Bullet divides by the mass, so the modes that ignore mass multiply by it first. An
  // acceleration of 5 on a mass of 2 becomes a force of 10.
  switch (mode) {
    case ForceMode::Force:
      return {Bt(f), false};
    case ForceMode::Acceleration:
      return {Bt(f * mass), false};
    case ForceMode::Impulse:
      return {Bt(f), true};
    case ForceMode::VelocityChange:
      return {Bt(f * mass), true};
  }
  return {Bt(f), false};
}
}  // namespace

void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
  // Forces on a body outside the world or on a kinematic one are dropped, not saved up.
  if (!IsInWorld() || isKinematic_) return;
  btRigidBody* b = state_->body.get();
  // The floor of SetMass is applied again because the field table can set mass_ directly.
  const auto [v, at_once] = Scaled(f, mode, std::max(mass_, 1e-4f));
  if (at_once)
    b->applyCentralImpulse(v);
  else
    b->applyCentralForce(v);
  b->activate(true);
}

void Rigidbody::AddRelativeForce(const Vec3& f, ForceMode mode) { AddForce(transform()->Rotation() * f, mode); }

void Rigidbody::AddForceAtPosition(const Vec3& f, const Vec3& p, ForceMode mode) {
  if (!IsInWorld() || isKinematic_) return;
  btRigidBody* b = state_->body.get();
  const auto [v, at_once] = Scaled(f, mode, std::max(mass_, 1e-4f));
  // Bullet takes the arm from the centre of mass, in world axes. A force applied right at that
  // centre causes no spin.
  const btVector3 rel = Bt(p - worldCenterOfMass());
  if (at_once)
    b->applyImpulse(v, rel);
  else
    b->applyForce(v, rel);
  b->activate(true);
}

void Rigidbody::AddTorque(const Vec3& t, ForceMode mode) {
  if (!IsInWorld() || isKinematic_) return;
  btRigidBody* b = state_->body.get();
  switch (mode) {
    case ForceMode::Force:
      b->applyTorque(Bt(t));
      break;
    case ForceMode::Acceleration:
      // Mass-free: scale by the inertia so the angular acceleration is t.
      b->applyTorque(b->getInvInertiaTensorWorld().inverse() * Bt(t));
      break;
    case ForceMode::Impulse:
      b->applyTorqueImpulse(Bt(t));
      break;
    case ForceMode::VelocityChange:
      // Added straight to the velocity, so neither mass nor inertia plays a part.
      b->setAngularVelocity(b->getAngularVelocity() + Bt(t));
      break;
  }
  b->activate(true);
}

void Rigidbody::AddExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier, ForceMode mode) {
  const Vec3 com = worldCenterOfMass();
  const float d = glm::length(com - position);
  float strength = force;
  // The push fades evenly to nothing at the radius: a force of 100 with radius 10 at distance 4
  // gives 60. With a radius of zero or less it does not fade at all.
  if (radius > 0) {
    if (d >= radius) return;
    strength = force * (1.f - d / radius);
  }
  // Only the direction uses the lowered origin; the fading above uses the real distance. A body 2
  // to the side with a modifier of 2 is pushed up at 45 degrees.
  const Vec3 from = position - Vec3(0, upwardsModifier, 0);
  Vec3 dir = com - from;
  const float len = glm::length(dir);
  // A body right at the origin has no direction away from it, so it goes straight up.
  dir = len > 1e-6f ? dir / len : Vec3(0, 1, 0);
  AddForce(dir * strength, mode);
}

bool Rigidbody::IsSleeping() const { return IsInWorld() && !state_->body->isActive(); }
void Rigidbody::Sleep() {
  // Bodies with wheels are never put to sleep here, and neither are kinematic ones.
  if (IsInWorld() && !isKinematic_ && state_->wheels.empty()) {
    // Both velocities are cleared so that the body does not resume its old motion on waking.
    state_->body->setLinearVelocity(btVector3(0, 0, 0));
    state_->body->setAngularVelocity(btVector3(0, 0, 0));
    state_->body->setActivationState(ISLAND_SLEEPING);
  }
}
void Rigidbody::WakeUp() {
  if (IsInWorld()) state_->body->activate(true);
}

}  // namespace platform
