// The physics module: Bullet world, registration of colliders, bodies and wheels, and the fixed step.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/types.h"
#include "platform/physics/internal.h"

namespace platform {

using namespace physics_detail;

// ---- Bullet allocations are counted ---------------------------------------------------------------

namespace {
std::atomic<uint64_t> g_bullet_allocations{0};
void* CountingAlloc(size_t size) {
  g_bullet_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void CountingFree(void* p) { std::free(p); }
// Installed before any Bullet object exists; compatible with blocks Bullet got from malloc before.
[[maybe_unused]] const bool g_alloc_hook = [] {
  btAlignedAllocSetCustom(CountingAlloc, CountingFree);
  return true;
}();

}  // namespace

uint64_t PhysicsModule::BulletAllocations() { return g_bullet_allocations.load(std::memory_order_relaxed); }

void PhysicsSettings::Fields(FieldTable& t) {
  t.Add("gravity", &PhysicsSettings::gravity);
  t.Add("queriesHitTriggers", &PhysicsSettings::queriesHitTriggers);
}
CONVOY_ASSET(PhysicsSettings);

// ---- module ---------------------------------------------------------------------------------------

PhysicsModule::PhysicsModule(Engine&) : impl_(std::make_unique<Impl>()) {
  impl_->screen_ray = [](const Vec2& screen, Ray& out) {
    const Camera* cam = Camera::main();
    if (!cam) return false;
    out = cam->ScreenPointToRay(screen);
    return true;
  };
  if (Resources::Exists("Settings/Physics"))
    if (const auto* s = Resources::Load<PhysicsSettings>("Settings/Physics")) {
      impl_->gravity = s->gravity;
      impl_->queries_hit_triggers = s->queriesHitTriggers;
    }
  impl_->world.setGravity(physics_detail::Bt(impl_->gravity));
}

PhysicsModule::~PhysicsModule() = default;

// Physics comes first in the world's module list, so the lookup ends at once.
PhysicsModule* PhysicsModule::Current() {
  World* w = World::CurrentOrNull();
  return w ? w->FindModule<PhysicsModule>() : nullptr;
}

void PhysicsModule::BeginFrame() {
  impl_->Sync();
  impl_->Taps();
}
void PhysicsModule::FixedStep(float dt) { impl_->Step(dt); }
void PhysicsModule::AfterUpdate() { impl_->Sync(); }

void PhysicsModule::SetScreenRay(ScreenRayFn fn) { impl_->screen_ray = std::move(fn); }
bool PhysicsModule::ScreenRay(const Vec2& screen, Ray& out) const {
  return impl_->screen_ray && impl_->screen_ray(screen, out);
}
void PhysicsModule::SetTapMask(uint32_t mask, QueryTriggers triggers) {
  impl_->tap_mask = mask;
  impl_->tap_triggers = triggers;
}
size_t PhysicsModule::ColliderCount() const { return impl_->colliders.size(); }
size_t PhysicsModule::BodyCount() const { return impl_->bodies.size(); }

// ---- contact filtering: layers and what simulates ---------------------------------------------------

namespace {
const ObjectTag* TagOf(const btCollisionObject* o) { return o ? static_cast<const ObjectTag*>(o->getUserPointer()) : nullptr; }
// Layers are read live, so SetLayer and matrix changes apply at the next contact.
int LayerOf(const ObjectTag* t) {
  return t->kind == ObjectTag::kBody ? t->body->owner->gameObject()->layer() : t->collider->owner->gameObject()->layer();
}
bool Contacts(const ObjectTag* a, const ObjectTag* b) {
  if (!a || !b || !a->simulate || !b->simulate) return false;
  if (!a->dynamic && !b->dynamic) return false;
  if (a->body && a->body == b->body) return false;
  return layers::Collide(LayerOf(a), LayerOf(b));
}
}  // namespace

bool LayerDispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  return Contacts(TagOf(a), TagOf(b)) && btCollisionDispatcher::needsCollision(a, b);
}

bool PhysicsModule::Impl::Filter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  // Static solids and kinematic bodies never touch each other: their groups say so without
  // reading what they stand for (most new pairs of a crowd are such).
  constexpr int kNoContacts = btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter;
  if (!(a->m_collisionFilterGroup & ~kNoContacts) && !(b->m_collisionFilterGroup & ~kNoContacts)) return false;
  return Contacts(TagOf(static_cast<const btCollisionObject*>(a->m_clientObject)),
                  TagOf(static_cast<const btCollisionObject*>(b->m_clientObject)));
}

PhysicsModule::Impl::Impl() {
  world.getPairCache()->setOverlapFilterCallback(&filter);
  world.setForceUpdateAllAabbs(false);  // static and query objects are updated when they move
  // A moving body's box in the broadphase reaches ahead by half its size the way it goes, so a
  // walking unit moves its leaf (and looks for new pairs) every few steps rather than every step.
  broadphase.setVelocityPrediction(1.f);
}

PhysicsModule::Impl::~Impl() {
  // Objects normally unregister first; whatever is left is taken out of the world before it dies.
  for (auto* b : bodies) {
    if (b->vehicle_in_world) world.removeAction(b->vehicle.get());
    world.removeRigidBody(b->body.get());
  }
  for (auto* c : colliders) {
    if (c->tf->FollowedBy() == &moved) c->tf->Follow(nullptr, nullptr);
    if (c->in_world) world.removeCollisionObject(&c->object);
    if (c->leaf) query_trees[static_cast<size_t>(c->tree_layer)].remove(c->leaf);
    c->leaf = nullptr;
  }
}

// ---- registration ---------------------------------------------------------------------------------

namespace {
constexpr size_t kNoSlot = static_cast<size_t>(-1);

// The nearest body on the object or an ancestor, if it is in the world.
Rigidbody* BodyFor(const GameObject* go) {
  Rigidbody* rb = go->GetComponentInParent<Rigidbody>();
  if (!rb) return nullptr;
  BodyState* s = Access::State(rb);
  return s && s->slot != kNoSlot ? rb : nullptr;
}

// The frame a body simulates in: its object's pose moved to the centre of mass.
btTransform BodyFrame(const BodyState& st) {
  const Transform* t = st.tf;
  return Bt(t->TransformPoint(st.center_of_mass), t->Rotation());
}
}  // namespace

bool Collider::IsInWorld() const { return state_ && state_->slot != kNoSlot; }
bool Rigidbody::IsInWorld() const { return state_ && state_->slot != kNoSlot; }

void PhysicsModule::Impl::AddCollider(Collider* c) {
  ColliderState*& st = Access::State(c);
  if (st && st->slot != kNoSlot) return;
  if (!st) {
    st = new ColliderState();
    st->owner = c;
    st->id = c->Id();
    st->tf = c->transform();
    st->slot = kNoSlot;
  }
  st->impl = this;
  st->child_index = -1;
  st->trigger = c->isTrigger();
  st->scale = glm::abs(c->transform()->LossyScale());
  RebuildShape(*st);
  Rigidbody* rb = BodyFor(c->gameObject());
  st->body = rb ? Access::State(rb) : nullptr;
  st->ancestry_as_of = Transform::ParentChanges();
  st->on_body_object = st->body && st->body->tf == st->tf;
  st->query_only = st->trigger || st->on_body_object;
  st->tag = ObjectTag{};
  st->tag.kind = ObjectTag::kCollider;
  st->tag.collider = st;
  st->tag.body = st->body;
  st->tag.simulate = !st->body && !st->trigger;
  btCollisionObject& o = st->object;
  o.setCollisionShape(st->shape.get());
  o.setUserPointer(&st->tag);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (!st->tag.simulate) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  o.setFriction(c->friction());
  o.setRestitution(c->bounciness());
  o.forceActivationState(ISLAND_SLEEPING);  // never simulated itself; its box is updated when it moves
  SyncCollider(*st, true);
  st->in_world = st->tag.simulate;
  if (st->in_world) world.addCollisionObject(&o, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
  UpdateQueryBox(*st);
  st->slot = colliders.size();
  colliders.push_back(st);
  if (st->trigger) triggers.push_back(st);
  Follow(*st);
  if (st->body) {
    st->body->colliders.push_back(st);
    if (!st->trigger) DirtyCompound(*st->body);
  }
}

void PhysicsModule::Impl::RemoveCollider(Collider* c, bool silent) {
  ColliderState* st = Access::State(c);
  if (!st || st->slot == kNoSlot) return;
  const uint64_t id = c->Id();
  std::erase_if(pairs, [&](const Pair& p) {
    if (p.first_id != id && p.second_id != id) return false;
    if (!silent) pending_exits.push_back(p);
    return true;
  });
  if (st->in_world) world.removeCollisionObject(&st->object);
  st->in_world = false;
  if (st->leaf) {
    query_trees[static_cast<size_t>(st->tree_layer)].remove(st->leaf);
    ++leaf_changes[static_cast<size_t>(st->tree_layer)];
  }
  st->leaf = nullptr;
  const size_t slot = st->slot;
  colliders[slot] = colliders.back();
  colliders[slot]->slot = slot;
  colliders.pop_back();
  st->slot = kNoSlot;
  if (st->trigger) std::erase(triggers, st);
  Unstale(*st);
  Unfollow(*st);
  if (st->body) {
    LeaveCompound(*st);
    std::erase(st->body->colliders, st);
    if (!st->trigger) DirtyCompound(*st->body);
    st->body = nullptr;
  }
  if (tap_down.Get() == c) tap_down.Reset();
}

// Same collider, new owner: its trigger pairs stay (they are checked again next step).
void PhysicsModule::Impl::ReRegister(Collider* c) {
  std::vector<Pair> kept;
  for (const auto& p : pairs)
    if (p.first_id == c->Id() || p.second_id == c->Id()) kept.push_back(p);
  RemoveCollider(c, true);
  AddCollider(c);
  pairs.insert(pairs.end(), kept.begin(), kept.end());
  std::sort(pairs.begin(), pairs.end());
}

void PhysicsModule::Impl::Reattach(GameObject* root) {
  for (Collider* c : root->GetComponentsInChildren<Collider, PooledVector<Collider*>>()) {
    ColliderState* st = Access::State(c);
    if (!st || st->slot == kNoSlot || SelfOrAncestorDestroying(c)) continue;
    Rigidbody* rb = BodyFor(c->gameObject());
    if ((rb ? Access::State(rb) : nullptr) == st->body) continue;
    ReRegister(c);
  }
  for (WheelCollider* w : root->GetComponentsInChildren<WheelCollider, PooledVector<WheelCollider*>>()) {
    if (SelfOrAncestorDestroying(w)) continue;
    Rigidbody* want = BodyFor(w->gameObject());
    if (Access::Body(w) == want) continue;
    RemoveWheel(w);
    if (want && w->enabled()) AddWheel(w);
  }
}

void PhysicsModule::Impl::AddBody(Rigidbody* rb) {
  BodyState*& st = Access::State(rb);
  if (st && st->slot != kNoSlot) return;
  if (!st) {
    st = new BodyState();
    st->owner = rb;
    st->tf = rb->transform();
    st->slot = kNoSlot;
    st->motion.state = st;
    st->raycaster.state = st;
  }
  st->impl = this;
  st->center_of_mass = rb->centerOfMass();
  if (!st->body) {
    btRigidBody::btRigidBodyConstructionInfo info(0.f, nullptr, &st->empty, btVector3(0, 0, 0));
    st->body = std::make_unique<btRigidBody>(info);
  }
  st->tag = ObjectTag{};
  st->tag.kind = ObjectTag::kBody;
  st->tag.body = st;
  st->tag.simulate = true;
  st->body->setUserPointer(&st->tag);
  st->body->setWorldTransform(BodyFrame(*st));
  st->body->setInterpolationWorldTransform(st->body->getWorldTransform());
  st->slot = bodies.size();
  bodies.push_back(st);
  DirtyCompound(*st);
  st->written = true;
  st->written_version = rb->transform()->Version();
  ReaddBody(*st);
  const Vec3 v = Access::PendingVelocity(rb);
  if (!rb->isKinematic() && v != Vec3(0)) st->body->setLinearVelocity(Bt(v));
  Access::PendingVelocity(rb) = Vec3(0);
  Reattach(rb->gameObject());
  RebuildCompound(*st);
}

void PhysicsModule::Impl::Follow(ColliderState& s) {
  s.next_on_tf = s.tf->FollowedBy() == &moved ? static_cast<ColliderState*>(s.tf->FollowRecord()) : nullptr;
  s.tf->Follow(&moved, &s);
}

void PhysicsModule::Impl::Unfollow(ColliderState& s) {
  auto* head = static_cast<ColliderState*>(s.tf->FollowRecord());
  if (head == &s) {
    s.tf->Follow(s.next_on_tf ? &moved : nullptr, s.next_on_tf);
  } else {
    for (ColliderState* c = head; c; c = c->next_on_tf)
      if (c->next_on_tf == &s) {
        c->next_on_tf = s.next_on_tf;
        break;
      }
  }
  s.next_on_tf = nullptr;
}

// Takes the body out and puts it back with its current settings (mass, kinematic, gravity, shape).
void PhysicsModule::Impl::ReaddBody(BodyState& st) {
  Rigidbody* rb = st.owner;
  btRigidBody* b = st.body.get();
  if (b->isInWorld()) world.removeRigidBody(b);
  const bool kinematic = rb->isKinematic();
  st.tag.dynamic = !kinematic;
  std::erase(dynamic_bodies, &st);
  std::erase(kinematic_bodies, &st);
  if (st.slot != kNoSlot) (kinematic ? kinematic_bodies : dynamic_bodies).push_back(&st);
  int flags = b->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  b->setCollisionFlags(flags);
  b->setMotionState(kinematic ? &st.motion : nullptr);
  btVector3 inertia(0, 0, 0);
  const float mass = kinematic ? 0.f : std::max(rb->mass(), 1e-4f);
  if (!kinematic) {
    if (st.compound.getNumChildShapes() > 0)
      st.compound.calculateLocalInertia(mass, inertia);
    else
      inertia = btVector3(1, 1, 1) * (0.1f * mass);
  }
  b->setMassProps(mass, inertia);
  b->updateInertiaTensor();
  b->setDamping(std::clamp(rb->drag(), 0.f, 1.f), std::clamp(rb->angularDrag(), 0.f, 1.f));
  b->setAngularFactor(rb->freezeRotation() ? 0.f : 1.f);
  b->setFlags(rb->useGravity() ? (b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (b->getFlags() | BT_DISABLE_WORLD_GRAVITY));
  world.addRigidBody(b, kinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter,
                     btBroadphaseProxy::AllFilter);
  b->setGravity(rb->useGravity() ? Bt(gravity) : btVector3(0, 0, 0));
  st.resting = false;
  st.still_steps = 0;
  if (kinematic || !st.wheels.empty())
    b->forceActivationState(DISABLE_DEACTIVATION);
  else
    b->forceActivationState(ACTIVE_TAG);
  b->activate(true);
  UpdateVehicleInWorld(st);
}

void PhysicsModule::Impl::RemoveBody(Rigidbody* rb) {
  BodyState* st = Access::State(rb);
  if (!st || st->slot == kNoSlot) return;
  if (st->vehicle_in_world) {
    world.removeAction(st->vehicle.get());
    st->vehicle_in_world = false;
  }
  world.removeRigidBody(st->body.get());
  std::erase(dynamic_bodies, st);
  std::erase(kinematic_bodies, st);
  const size_t slot = st->slot;
  bodies[slot] = bodies.back();
  bodies[slot]->slot = slot;
  bodies.pop_back();
  st->slot = kNoSlot;
  // Its colliders fall back to the next body up, or become static; dying ones just leave. Each
  // removal takes the collider off the body's list, so the list is walked from a copy.
  std::vector<ColliderState*>& attached = detached_scratch;
  attached.assign(st->colliders.begin(), st->colliders.end());
  for (ColliderState* c : attached) {
    if (SelfOrAncestorDestroying(c->owner))
      RemoveCollider(c->owner, true);
    else
      ReRegister(c->owner);
  }
  attached.clear();
  st->colliders.clear();
  const PooledVector<WheelCollider*> wheels = st->wheels;
  for (WheelCollider* w : wheels) {
    RemoveWheel(w);
    if (!SelfOrAncestorDestroying(w)) AddWheel(w);
  }
  while (st->compound.getNumChildShapes() > 0) st->compound.removeChildShapeByIndex(st->compound.getNumChildShapes() - 1);
  st->body->setCollisionShape(&st->empty);
}

void PhysicsModule::Impl::RebuildCompound(BodyState& st) {
  st.compound_dirty = false;
  while (st.compound.getNumChildShapes() > 0) st.compound.removeChildShapeByIndex(st.compound.getNumChildShapes() - 1);
  std::sort(st.colliders.begin(), st.colliders.end(),
            [](const ColliderState* a, const ColliderState* b) { return a->owner->Id() < b->owner->Id(); });
  const btTransform frame_inv = BodyFrame(st).inverse();
  float friction = -1, restitution = 0;
  for (ColliderState* c : st.colliders) {
    c->child_index = -1;
    if (c->trigger || !c->sim_shape) continue;
    c->in_body = frame_inv * Bt(c->position, c->rotation);
    c->child_index = st.compound.getNumChildShapes();
    st.compound.addChildShape(c->in_body, c->sim_shape);
    if (friction < 0) {
      friction = c->owner->friction();
      restitution = c->owner->bounciness();
    }
  }
  btRigidBody* b = st.body.get();
  b->setCollisionShape(st.compound.getNumChildShapes() > 0 ? static_cast<btCollisionShape*>(&st.compound) : &st.empty);
  b->setFriction(friction < 0 ? 0.6f : friction);
  b->setRestitution(restitution);
  if (st.slot != kNoSlot) ReaddBody(st);
}

// Takes the collider's part out of its body's compound now, not at the compound's next rebuild: its
// shape may be freed before then, and a step may come first.
void PhysicsModule::Impl::LeaveCompound(ColliderState& s) {
  if (s.child_index < 0) return;
  // By shape: the other parts' indices shift, and stay unused until the rebuild sets them again.
  s.body->compound.removeChildShape(s.sim_shape);
  s.child_index = -1;
  DirtyCompound(*s.body);
}

void PhysicsModule::Impl::Reshape(ColliderState& s) {
  RebuildShape(s);
  s.object.setCollisionShape(s.shape.get());
  if (s.object.getBroadphaseHandle())
    world.getPairCache()->cleanProxyFromPairs(s.object.getBroadphaseHandle(), world.getDispatcher());
  if (s.body && !s.trigger) DirtyCompound(*s.body);
}

// ---- keeping Bullet in step with the transforms ----------------------------------------------------

void KinematicMotion::getWorldTransform(btTransform& t) const { t = BodyFrame(*state); }

void PhysicsModule::Impl::SyncBody(BodyState& st) {
  if (st.compound_dirty) RebuildCompound(st);
  if (st.vehicle_dirty) RebuildVehicle(st);
  if (!st.owner->isKinematic()) FollowObject(st);
}

// A dynamic body whose object code moved jumps there, keeping its velocity. (Kinematic bodies read
// their object's pose whenever Bullet asks.)
void PhysicsModule::Impl::FollowObject(BodyState& st) {
  const Transform* t = st.tf;
  if (st.written && t->Version() == st.written_version) return;
  btRigidBody* b = st.body.get();
  b->setWorldTransform(BodyFrame(st));
  b->setInterpolationWorldTransform(b->getWorldTransform());
  b->activate(true);
  world.updateSingleAabb(b);
  st.written = true;
  st.written_version = t->Version();
}

// Any object above the collider may have changed parents since it last looked (a change of ancestry
// moves every transform below it, so the collider is synced): it may belong to another body now.
bool PhysicsModule::Impl::BodyChanged(ColliderState& s) {
  const uint64_t changes = Transform::ParentChanges();
  if (s.ancestry_as_of == changes) return false;
  s.ancestry_as_of = changes;
  Rigidbody* rb = BodyFor(s.owner->gameObject());
  return (rb ? Access::State(rb) : nullptr) != s.body;
}

// `force`: sync it even though its transform did not move, and its query copies too.
void PhysicsModule::Impl::SyncCollider(ColliderState& s, bool force) {
  if (!force && s.tf->Version() == s.version) return;
  if (!force && BodyChanged(s)) {
    ReRegister(s.owner);  // which syncs it anew
    return;
  }
  ReadPose(s);
  if (s.query_only && !force) {
    MarkStale(s);  // only queries see where it is now: they bring its copies up to date first
    return;
  }
  SyncCopies(s);
  MovePart(s);
}

// The collider's pose from its transform, and its shape again if its scale changed.
void PhysicsModule::Impl::ReadPose(ColliderState& s) {
  const Transform* t = s.tf;
  const Mat4& m = t->LocalToWorld();  // cleans it: its next move is noted again (see Transform::Follow)
  s.version = t->Version();
  const Vec3 scale = glm::abs(t->LossyScale());
  if (glm::any(glm::greaterThan(glm::abs(scale - s.scale), Vec3(1e-5f)))) {
    s.scale = scale;
    Reshape(s);
  }
  s.position = Vec3(m * Vec4(s.center, 1));
  s.rotation = t->Rotation();
}

// A collider that moved against its body moves its part of the compound. One on the body's own object
// keeps its place on it, and a compound that waits for its rebuild gets every part placed then.
void PhysicsModule::Impl::MovePart(ColliderState& s) {
  if (s.on_body_object || !s.body || s.trigger || s.child_index < 0 || s.body->compound_dirty) return;
  const btTransform rel = BodyFrame(*s.body).inverse() * Bt(s.position, s.rotation);
  if ((rel.getOrigin() - s.in_body.getOrigin()).fuzzyZero() &&
      std::abs(rel.getRotation().dot(s.in_body.getRotation())) >= 1.f - 1e-6f)
    return;
  s.in_body = rel;
  s.body->compound.updateChildTransform(s.child_index, rel, true);
  if (s.body->body->isInWorld()) world.updateSingleAabb(s.body->body.get());
}

void PhysicsModule::Impl::MarkStale(ColliderState& s) {
  if (s.stale_at >= 0) return;
  s.stale_at = static_cast<int32_t>(stale.size());
  stale.push_back(&s);
}

void PhysicsModule::Impl::Unstale(ColliderState& s) {
  if (s.stale_at < 0) return;
  stale[static_cast<size_t>(s.stale_at)] = nullptr;
  s.stale_at = -1;
}

void PhysicsModule::Impl::SyncCopies(ColliderState& s) {
  Unstale(s);
  s.object.setWorldTransform(Bt(s.position, s.rotation));
  if (s.object.getBroadphaseHandle()) world.updateSingleAabb(&s.object);
  MoveQueryBox(s);
  UpdateGeom(s);
}

void PhysicsModule::Impl::SyncStale() {
  for (ColliderState* s : stale)
    if (s) SyncCopies(*s);
  stale.clear();
}

void PhysicsModule::Impl::Fresh(ColliderState& s) {
  if (s.stale_at >= 0) SyncCopies(s);
}

// The box kept in the query tree is a little larger than the collider's, so a collider that walks
// moves its leaf only every few steps.
constexpr btScalar kQueryMargin = 0.1f;

namespace {
btDbvtVolume ShapeBox(const ColliderState& s) {
  btVector3 min, max;
  s.shape->getAabb(s.object.getWorldTransform(), min, max);
  return btDbvtVolume::FromMM(min, max);
}
}  // namespace

void PhysicsModule::Impl::UpdateQueryBox(ColliderState& s) {
  const int layer = s.owner->gameObject()->layer();
  if (s.leaf && s.tree_layer != layer) {
    query_trees[static_cast<size_t>(s.tree_layer)].remove(s.leaf);
    ++leaf_changes[static_cast<size_t>(s.tree_layer)];
    s.leaf = nullptr;
  }
  s.tree_layer = layer;
  if (layer < 0 || layer >= layers::kCount) return;  // on no layer: no query sees it
  if (s.leaf) {
    MoveQueryBox(s);
    return;
  }
  btDbvtVolume box = ShapeBox(s);
  box.Expand(btVector3(kQueryMargin, kQueryMargin, kQueryMargin));
  s.leaf = query_trees[static_cast<size_t>(layer)].insert(box, &s);
  ++leaf_changes[static_cast<size_t>(layer)];
}

// A move keeps the collider in its tree: a change of layers is the sync's layer pass's, and a leaf
// is first made by UpdateQueryBox.
void PhysicsModule::Impl::MoveQueryBox(ColliderState& s) {
  if (!s.leaf) return;
  btDbvtVolume box = ShapeBox(s);
  if (query_trees[static_cast<size_t>(s.tree_layer)].update(s.leaf, box, btVector3(0, 0, 0), kQueryMargin))
    ++leaf_changes[static_cast<size_t>(s.tree_layer)];
}

// Nothing to do unless something changed since the last pass, so the many queries of a step pay for
// one pass at most, and a pass visits only the colliders whose transforms moved.
void PhysicsModule::Impl::Sync() {
  const SyncMarks now{Transform::ChangeCount(), GameObject::LayerChanges()};
  if (now == synced && !structure_dirty && moved.Empty()) return;
  if (now.layer_changes != synced.layer_changes) RefileLayers();
  SyncMovedColliders();
  // After the colliders: a collider that changed shape or body left its body's compound, and the
  // step that may come next must see the rebuilt one.
  SyncBodies(now.transform_changes != synced.transform_changes);
  // Counts as of the start: whatever changed during the pass is looked at again by the next one.
  synced = now;
}

// An object changed layers: its colliders move to that layer's tree.
void PhysicsModule::Impl::RefileLayers() {
  for (ColliderState* s : colliders)
    if (s->tree_layer != s->owner->gameObject()->layer()) UpdateQueryBox(*s);
}

void PhysicsModule::Impl::SyncMovedColliders() {
  moved.Take([this](Transform* t) {
    for (auto* s = static_cast<ColliderState*>(t->FollowRecord()); s;) {
      ColliderState* next = s->next_on_tf;  // a collider that re-registers goes back to the front
      SyncCollider(*s, false);
      s = next;
    }
  });
}

void PhysicsModule::Impl::SyncBodies(bool transforms_moved) {
  if (structure_dirty) {
    structure_dirty = false;
    for (size_t i = 0; i < bodies.size(); ++i) {
      BodyState& b = *bodies[i];
      if (b.tag.dynamic || b.compound_dirty || b.vehicle_dirty) SyncBody(b);
    }
  } else if (transforms_moved) {
    for (size_t i = 0; i < dynamic_bodies.size(); ++i) FollowObject(*dynamic_bodies[i]);
  }
}

void PhysicsModule::Impl::WriteBack() {
  for (BodyState* st : dynamic_bodies) {
    Rigidbody* rb = st->owner;
    if (!st->body->isActive()) continue;
    const btTransform& bt = st->body->getWorldTransform();
    Transform* t = rb->transform();
    const Quat q = Gl(bt.getRotation());
    const Vec3 com_offset = q * (t->LossyScale() * rb->centerOfMass());
    t->SetPositionAndRotation(Gl(bt.getOrigin()) - com_offset, q);
    st->written = true;
    st->written_version = t->Version();
  }
}

// Bullet derives every awake kinematic body's velocity and moves its box each step. One whose object
// stood still for a whole step (so its derived velocity is zero) is put to sleep instead, and woken
// the step its object moves again: a standing unit then costs Bullet nothing. Dynamic bodies touching
// it still collide with it, and its waking wakes them.
void PhysicsModule::Impl::RestKinematicBodies() {
  for (BodyState* st : dynamic_bodies) st->seen = st->resting = false;
  // Every listed body is in Bullet's world (registration adds it, and a re-add puts it back at once).
  for (BodyState* st : kinematic_bodies) {
    const Transform* t = st->tf;
    if (!st->seen || t->Version() != st->seen_version) {
      // Reading the pose cleans the transform, so its next move changes the version again.
      (void)t->Position();
      st->seen_version = t->Version();
      st->seen = true;
      st->still_steps = 0;
      if (st->resting) {
        st->resting = false;
        st->body->forceActivationState(DISABLE_DEACTIVATION);
      }
      continue;
    }
    if (st->resting || ++st->still_steps < 2) continue;
    st->resting = true;
    btRigidBody* b = st->body.get();
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->forceActivationState(ISLAND_SLEEPING);
  }
}

void PhysicsModule::Impl::Step(float dt) {
  Sync();
  RestKinematicBodies();
  // Vehicles ride dynamic bodies only; their wheels cast rays at the colliders.
  bool vehicles = false;
  for (BodyState* st : dynamic_bodies)
    if (st->vehicle_in_world) {
      vehicles = true;
      ApplyWheels(*st, dt);
    }
  if (vehicles) SyncStale();
  world.stepSimulation(dt, 0, dt);
  WriteBack();
  for (BodyState* st : dynamic_bodies)
    if (st->vehicle_in_world) ReadWheels(*st, dt);
  Sync();
  for (btDbvt& tree : query_trees)
    if (tree.m_root) tree.optimizeIncremental(1);
  Triggers();
}

// ---- taps --------------------------------------------------------------------------------------

void PhysicsModule::Impl::Taps() {
  const Input& in = World::Current().input();
  if (!in.GetPointerDown() && !in.GetPointerUp()) return;
  auto hit_under_pointer = [&]() -> Collider* {
    Ray ray;
    if (!screen_ray || !screen_ray(in.PointerPosition(), ray)) return nullptr;
    SyncStale();
    return Rays(ray, Physics::kInfinity, tap_mask, tap_triggers, true) > 0 ? hits[0].collider : nullptr;
  };
  if (in.GetPointerDown()) tap_down.Reset(hit_under_pointer());
  if (in.GetPointerUp()) {
    Collider* down = tap_down.Get();
    tap_down.Reset();
    if (!down || hit_under_pointer() != down) return;
    Deliver(down, nullptr, [](Component* c, Collider*) { c->OnTap(); });
  }
}

}  // namespace platform

CONVOY_WORLD_MODULE(100, "physics", { return std::make_unique<platform::PhysicsModule>(engine); });
