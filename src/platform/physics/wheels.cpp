// Wheel colliders on Bullet's raycast vehicle.
#include <algorithm>

#include "platform/core/types.h"
#include "platform/physics/internal.h"

namespace platform {

using namespace physics_detail;

namespace {
constexpr float kTwoPi = 6.2831853f;
}  // namespace

void WheelCollider::Fields(FieldTable& t) {
  t.Add("radius", &WheelCollider::radius_);
  t.Add("suspensionDistance", &WheelCollider::suspensionDistance_);
  t.Add("suspensionStiffness", &WheelCollider::suspensionStiffness_);
  t.Add("dampingCompression", &WheelCollider::dampingCompression_);
  t.Add("dampingRelaxation", &WheelCollider::dampingRelaxation_);
  t.Add("frictionSlip", &WheelCollider::frictionSlip_);
  t.Add("rollInfluence", &WheelCollider::rollInfluence_);
  t.Add("maxSuspensionForce", &WheelCollider::maxSuspensionForce_);
  t.Add("center", &WheelCollider::center_);
  t.Add("steerAngle", &WheelCollider::steerAngle_);
  t.Add("motorTorque", &WheelCollider::motorTorque_);
  t.Add("brakeTorque", &WheelCollider::brakeTorque_);
  t.Add("visual", &WheelCollider::visual_);
}
CONVOY_COMPONENT(WheelCollider);

// Registers at once only if the wheel is already active and enabled. A later OnEnable may repeat
// the call, which AddWheel ignores for a registered wheel.
void WheelCollider::OnAttach() {
  if (gameObject()->activeInHierarchy() && enabled())
    if (auto* impl = CurrentImpl()) impl->AddWheel(this);
}
void WheelCollider::OnEnable() {
  if (auto* impl = CurrentImpl()) impl->AddWheel(this);
}
void WheelCollider::OnDisable() {
  if (auto* impl = CurrentImpl()) impl->RemoveWheel(this);
}
// After an OnDisable this finds no body and does nothing.
void WheelCollider::OnDestroy() {
  if (auto* impl = CurrentImpl()) impl->RemoveWheel(this);
}

Rigidbody* WheelCollider::attachedRigidbody() const { return body_; }

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  position = pose_position_;
  rotation = pose_rotation_;
}

// Leaves both outputs untouched when the wheel is off the ground.
bool WheelCollider::GetGroundHit(Vec3& point, Vec3& normal) const {
  if (!grounded_) return false;
  point = ground_point_;
  normal = ground_normal_;
  return true;
}

// ---- the vehicle ---------------------------------------------------------------------------------

void PhysicsModule::Impl::AddWheel(WheelCollider* w) {
  // A wheel with a body is already in that body's list; a second entry would give the vehicle an
  // extra wheel.
  if (Access::Body(w)) return;
  Rigidbody* rb = w->gameObject()->GetComponentInParent<Rigidbody>();
  if (!rb || !rb->IsInWorld()) return;  // the body picks its wheels up when it joins
  BodyState* st = Access::State(rb);
  Access::Body(w) = rb;
  st->wheels.push_back(w);
  DirtyVehicle(*st);
}

void PhysicsModule::Impl::RemoveWheel(WheelCollider* w) {
  Rigidbody* rb = Access::Body(w);
  if (!rb) return;
  // The wheel's body pointer and its entry in the body's list are set and cleared together, so a
  // later AddWheel can register it again.
  Access::Body(w) = nullptr;
  if (BodyState* st = Access::State(rb)) {
    std::erase(st->wheels, w);
    DirtyVehicle(*st);
  }
}

// Builds the vehicle anew from the wheel list, since Bullet can add wheels to a vehicle but not
// remove them. Wheel i of the vehicle is st.wheels[i], which ApplyWheels and ReadWheels rely on.
// The new vehicle is not yet in the world; UpdateVehicleInWorld adds it.
void PhysicsModule::Impl::RebuildVehicle(BodyState& st) {
  st.vehicle_dirty = false;
  if (st.vehicle_in_world) {
    // The world holds a plain pointer to the action, so it has to let go before the vehicle is
    // destroyed.
    world.removeAction(st.vehicle.get());
    st.vehicle_in_world = false;
  }
  st.vehicle.reset();
  if (st.wheels.empty()) {
    if (st.slot != static_cast<size_t>(-1)) ReaddBody(st);  // may sleep again
    return;
  }
  btRaycastVehicle::btVehicleTuning tuning;
  st.vehicle = std::make_unique<btRaycastVehicle>(tuning, st.body.get(), &st.raycaster);
  // Right is X, up is Y and forward is Z.
  st.vehicle->setCoordinateSystem(0, 1, 2);
  const Rigidbody* rb = st.owner;
  const Transform* bt = rb->transform();
  const Vec3 com_world = bt->TransformPoint(rb->centerOfMass());
  const Quat inv = glm::inverse(bt->Rotation());
  for (WheelCollider* w : st.wheels) {
    const Vec3 top = w->transform()->TransformPoint(Access::Center(w));
    // Bullet places wheels relative to the centre of mass, in the body's axes. For an unrotated
    // body with its centre of mass at (0, 0.8, 0), a suspension top at (1, 1, 2) gives (1, 0.2,
    // 2).
    const Vec3 local = inv * (top - com_world);
    float roll = 0.1f;
    Access::Tuning(w, tuning, roll);
    // Hangs along the body's -Y; Bullet's axle convention (-X here) makes it drive along +Z.
    btWheelInfo& info = st.vehicle->addWheel(Bt(local), btVector3(0, -1, 0), btVector3(-1, 0, 0), Access::Rest(w),
                                             Access::Radius(w), tuning, false);
    // Bullet's tuning struct has no roll influence, so it is set on the wheel after it is added.
    info.m_rollInfluence = roll;
  }
  ReaddBody(st);
}

// The vehicle acts only while its body has a slot and is not kinematic. The flag mirrors what the
// world holds, so repeated calls neither add nor remove it twice.
void PhysicsModule::Impl::UpdateVehicleInWorld(BodyState& st) {
  const bool want = st.vehicle && st.slot != static_cast<size_t>(-1) && !st.owner->isKinematic();
  if (want == st.vehicle_in_world) return;
  if (want)
    world.addAction(st.vehicle.get());
  else
    world.removeAction(st.vehicle.get());
  st.vehicle_in_world = want;
}

void PhysicsModule::Impl::ApplyWheels(BodyState& st, float dt) {
  for (int i = 0; i < static_cast<int>(st.wheels.size()); ++i) {
    const WheelCollider* w = st.wheels[static_cast<size_t>(i)];
    // The floor keeps a zero or negative radius from dividing the torques by zero or flipping
    // their sign.
    const float r = std::max(w->radius(), 1e-3f);
    // A positive turn about +Y takes +Z toward +X, so the angle needs only the change to radians.
    st.vehicle->setSteeringValue(w->steerAngle() * math::kDeg2Rad, i);
    st.vehicle->applyEngineForce(w->motorTorque() / r, i);
    // Bullet takes the engine's push as a force but the brake as the largest impulse per step,
    // hence dt. A brakeTorque of 100 at radius 0.5 and dt 0.02 gives 200 N, or 4 N s; negative
    // torque counts as none.
    st.vehicle->setBrake(std::max(w->brakeTorque(), 0.f) / r * dt, i);
  }
}

void PhysicsModule::Impl::ReadWheels(BodyState& st, float dt) {
  for (int i = 0; i < static_cast<int>(st.wheels.size()); ++i) {
    WheelCollider* w = st.wheels[static_cast<size_t>(i)];
    const btWheelInfo& info = st.vehicle->getWheelInfo(i);
    // Contact as the step found it; moving the wheel to the body's new pose clears it.
    const bool grounded = info.m_raycastInfo.m_isInContact;
    // Copied out, because info refers to the vehicle's own record, which the next call updates.
    const Vec3 point = Gl(info.m_raycastInfo.m_contactPointWS), normal = Gl(info.m_raycastInfo.m_contactNormalWS);
    st.vehicle->updateWheelTransform(i, false);
    const btTransform& t = info.m_worldTransform;
    // m_deltaRotation is the step's roll in radians: 0.1257 in 0.02 s is one turn a second, so 60
    // rpm.
    const float rpm = dt > 0 ? info.m_deltaRotation / dt / kTwoPi * 60.f : 0.f;
    Access::SetWheelState(w, grounded, rpm, Gl(t.getOrigin()), Gl(t.getRotation()), point, normal);
    if (Transform* v = Access::Visual(w)) v->SetPositionAndRotation(Gl(t.getOrigin()), Gl(t.getRotation()));
  }
}

// The wheels' rays see solid colliders whose layers collide with the body's, not the body's own.
void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
  // Finds the nearest collider along the ray; a null result tells Bullet that the wheel is in the
  // air. It refills the shared candidates list, so a caller cannot be walking that list at the
  // same time.
  PhysicsModule::Impl& impl = *state->impl;
  const int layer = state->owner->gameObject()->layer();
  impl.RayCandidates(from, to, layers::CollisionMask(layer));
  ColliderState* best = nullptr;
  // Beyond the ray's end at 1, so the first hit on the ray is taken and best is set before a tie
  // reads it.
  float best_f = 2;
  btVector3 best_n(0, 1, 0);
  for (ColliderState* s : impl.candidates) {
    if (s->trigger || s->body == state || s->slot == static_cast<size_t>(-1) || SelfOrAncestorDestroying(s->owner)) continue;
    if (!layers::Collide(layer, s->owner->gameObject()->layer())) continue;
    float f;
    btVector3 n;
    if (!impl.RayHit(*s, from, to, f, n)) continue;
    // Equal distances go to the lower id, so the result does not hang on the order of the
    // candidates.
    if (f < best_f || (f == best_f && s->owner->Id() < best->owner->Id())) {
      best = s;
      best_f = f;
      best_n = n;
    }
  }
  if (!best) return nullptr;
  result.m_distFraction = best_f;
  // The fraction runs from 0 at from to 1 at to: 0.25 on a ray from height 1 down to 0 is a hit at
  // 0.75.
  result.m_hitPointInWorld = from.lerp(to, best_f);
  result.m_hitNormalInWorld = best_n;
  return &best->object;
}

}  // namespace platform
