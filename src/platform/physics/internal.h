// Private to the physics piece: the Bullet side of colliders, bodies and the module.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/object.h"
#include "platform/core/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/reactive/block_pool.h"

namespace platform::physics_detail {

struct BodyState;
struct ColliderState;

inline btVector3 Bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 Gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion Bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat Gl(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform Bt(const Vec3& p, const Quat& q) { return btTransform(Bt(q), Bt(p)); }

// Marked for destruction this frame, itself, its object or an ancestor: gone for physics already.
inline bool SelfOrAncestorDestroying(const Component* c) {
  if (c->IsDestroying()) return true;
  for (const Transform* t = c->gameObject()->transform(); t; t = t->Parent())
    if (t->gameObject()->IsDestroying()) return true;
  return false;
}

// Changes whenever an object is marked for destruction or moved under another parent: a collider
// found not dying keeps that answer while it stays the same.
inline uint64_t AliveKey() { return Object::DestroyMarks() + Transform::ParentChanges(); }

// The user pointer of every Bullet object we add: what it stands for.
struct ObjectTag {
  enum Kind : uint8_t { kCollider, kBody } kind = kCollider;
  bool simulate = false;  // takes part in contacts (static solids and bodies)
  bool dynamic = false;   // a dynamic (not kinematic) body
  ColliderState* collider = nullptr;
  BodyState* body = nullptr;
};

// World-space geometry of a collider for the exact sphere tests.
struct BoxGeom {
  Vec3 center{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 half{0};
};
struct Geom {
  ColliderShape::Kind kind = ColliderShape::kBox;
  float radius = 0;
  Vec3 a{0}, b{0};      // sphere centre (a), capsule segment (a..b)
  BoxGeom box;          // box
  bool has_triangles = false;  // mesh triangles: tested through the Bullet mesh
  std::vector<BoxGeom> boxes;  // mesh boxes
};

struct ColliderState : PooledNew {
  // What the sync pass reads and writes of every collider whose transform moved, then what a query
  // reads of every collider it finds, so that each touches a few neighbouring cache lines.
  Transform* tf = nullptr;              // the owner's
  ColliderState* next_on_tf = nullptr;  // the next registered collider on the same transform
  // What the sync compares to see what changed for this collider since it last looked; each is
  // written only where named.
  uint64_t ancestry_as_of = 0;  // Transform::ParentChanges() when its body was last resolved (BodyChanged)
  uint32_t version = 0;         // transform version of its pose (ReadPose)
  int32_t stale_at = -1;  // its place in Impl::stale while its query copies lag behind its pose (MarkStale)
  Vec3 scale{1};                // the world scale its shape was built for (ReadPose)
  // Moving it matters to queries only (a trigger, or a collider on its body's own object), so its
  // query copies (Bullet's view, query box, geometry) may wait until something asks.
  bool query_only = false;
  bool on_body_object = false;  // on its body's own object: never moves against the body
  Vec3 center{0};            // the owner's, as of the last rebuild of its Bullet shape
  Vec3 position{0};          // world pose of the collider (object pose with the centre applied)
  Quat rotation{1, 0, 0, 0};
  uint64_t id = 0;           // the owner's Id(), kept so that ordering by creation reads no collider
  Collider* owner = nullptr;
  mutable uint64_t alive_as_of = ~uint64_t{0};  // AliveKey() when last found not dying
  size_t slot = 0;           // index in Impl::colliders
  int tree_layer = -1;
  bool trigger = false;
  Geom geom;
  btDbvtNode* leaf = nullptr;  // in Impl::query_trees[tree_layer]; none while on no valid layer
  BodyState* body = nullptr;
  int child_index = -1;      // its part in the body's compound
  ColliderShape desc;        // the owner's shape as of the last rebuild of its Bullet shape
  PhysicsModule::Impl* impl = nullptr;
  bool in_world = false;
  // The shape as queries and triggers see it; sim_shape is what a body's compound gets (mesh
  // triangles only collide while static).
  std::unique_ptr<btCollisionShape> shape;
  btCollisionShape* sim_shape = nullptr;
  std::unique_ptr<btCompoundShape> sim_compound;
  std::vector<std::unique_ptr<btCollisionShape>> parts;
  std::unique_ptr<btTriangleMesh> mesh;
  btBvhTriangleMeshShape* bvh = nullptr;  // in parts, when the mesh has triangles
  // Bullet's view for the exact tests; in Bullet's world only when it simulates (static solids).
  btCollisionObject object;
  ObjectTag tag;
  btTransform in_body;       // pose in the body's frame, when on a body
};

// Kinematic bodies read their pose from their object when Bullet asks.
struct KinematicMotion final : btMotionState {
  BodyState* state = nullptr;
  void getWorldTransform(btTransform& t) const override;
  void setWorldTransform(const btTransform&) override {}
};

struct VehicleRaycaster final : btVehicleRaycaster {
  BodyState* state = nullptr;
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;
};

struct BodyState : PooledNew {
  // What the rest pass reads of every kinematic body each step, and what Bullet's pose read needs,
  // come first.
  const Transform* tf = nullptr;  // the owner's
  Vec3 center_of_mass{0};         // the owner's, as of its registration
  // A kinematic body rests (Bullet's sleep) while its object stands still; see RestKinematicBodies.
  uint32_t seen_version = 0;
  bool seen = false;
  bool resting = false;
  uint8_t still_steps = 0;
  bool compound_dirty = false;
  bool vehicle_dirty = false;
  bool vehicle_in_world = false;
  bool written = false;
  uint32_t written_version = 0;
  Rigidbody* owner = nullptr;
  size_t slot = 0;
  PhysicsModule::Impl* impl = nullptr;
  btCompoundShape compound{true, 0};
  btEmptyShape empty;
  std::unique_ptr<btRigidBody> body;  // after its shapes, so that it goes first
  KinematicMotion motion;
  ObjectTag tag;
  PooledVector<ColliderState*> colliders;  // pooled, like the state itself
  PooledVector<WheelCollider*> wheels;
  VehicleRaycaster raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
};

// Friend of the public classes: reaches their private parts.
struct Access {
  static ColliderState*& State(Collider* c) { return c->state_; }
  static BodyState*& State(Rigidbody* b) { return b->state_; }
  static Rigidbody*& Body(WheelCollider* w) { return w->body_; }
  static Vec3& PendingVelocity(Rigidbody* b) { return b->pendingVelocity_; }
  static WheelCollider& Wheel(WheelCollider* w) { return *w; }
  // Wheel fields.
  static float Radius(const WheelCollider* w) { return w->radius_; }
  static float Rest(const WheelCollider* w) { return w->suspensionDistance_; }
  static const Vec3& Center(const WheelCollider* w) { return w->center_; }
  static void Tuning(const WheelCollider* w, btRaycastVehicle::btVehicleTuning& t, float& roll) {
    t.m_suspensionStiffness = w->suspensionStiffness_;
    t.m_suspensionCompression = w->dampingCompression_;
    t.m_suspensionDamping = w->dampingRelaxation_;
    t.m_frictionSlip = w->frictionSlip_;
    t.m_maxSuspensionForce = w->maxSuspensionForce_;
    t.m_maxSuspensionTravelCm = std::max(w->suspensionDistance_, 0.01f) * 100.f;
    roll = w->rollInfluence_;
  }
  static void SetWheelState(WheelCollider* w, bool grounded, float rpm, const Vec3& p, const Quat& q,
                            const Vec3& gp, const Vec3& gn) {
    w->grounded_ = grounded;
    w->rpm_ = rpm;
    w->pose_position_ = p;
    w->pose_rotation_ = q;
    w->ground_point_ = gp;
    w->ground_normal_ = gn;
  }
  static Transform* Visual(const WheelCollider* w) { return w->visual_.Get(); }
};

}  // namespace platform::physics_detail

namespace platform {

// Checks the layer matrix again at every contact, so run-time matrix changes apply at once.
class LayerDispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
};

struct PhysicsModule::Impl {
  Impl();
  ~Impl();

  btDefaultCollisionConfiguration config;
  LayerDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  struct Filter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
  } filter;

  std::vector<physics_detail::ColliderState*> colliders;
  std::vector<physics_detail::BodyState*> bodies;
  // `bodies` split by kind: every body is in one of the two.
  std::vector<physics_detail::BodyState*> dynamic_bodies;
  std::vector<physics_detail::BodyState*> kinematic_bodies;
  // The transforms of registered colliders, each with its colliders as its record; the sync pass
  // walks those that moved.
  MoveQueue moved;
  // Query-only colliders that moved since their query copies were last brought up to date (null
  // where one left), and the registered triggers.
  std::vector<physics_detail::ColliderState*> stale;
  std::vector<physics_detail::ColliderState*> triggers;

  // Trigger pairs touching as of the last step, ordered by (first, second) id; `first` is the trigger.
  struct Pair {
    uint64_t first_id = 0, second_id = 0;
    Ref<Collider> first, second;
    bool operator<(const Pair& o) const {
      return first_id != o.first_id ? first_id < o.first_id : second_id < o.second_id;
    }
  };
  std::vector<Pair> pairs, current, exits, pending_exits;

  // Every collider's box, one tree per layer, for queries and triggers only: Bullet's own broadphase
  // holds just what simulates, so moving a unit's collider costs no pair search there, and a query
  // walks only the layers of its mask.
  std::array<btDbvt, 32> query_trees;
  // Counts leaves put in, taken out or moved in each tree (the tree's own rebalancing moves none).
  std::array<uint64_t, 32> leaf_changes{};
  // A copy of a tree's boxes laid out in walking order (each node followed by its subtree, `skip`
  // the index past that subtree), for sphere overlaps: a walk reads it front to back. Valid while
  // its tree's leaves are as they were when it was made.
  struct FlatNode {
    btDbvtVolume volume;
    physics_detail::ColliderState* leaf;  // null for an inner node
    uint32_t skip;
  };
  struct FlatTree {
    std::vector<FlatNode> nodes;
    uint64_t made_at = ~uint64_t{0};  // leaf_changes of its tree then
  };
  std::array<FlatTree, 32> flat_trees;
  const FlatTree& Flat(size_t layer);
  // Query scratch, kept to avoid allocating.
  btNodeStack stack;
  btAlignedObjectArray<const btDbvtNode*> ray_stack;
  std::vector<physics_detail::ColliderState*> candidates;
  // A sphere's candidates, each with whether its box lies wholly inside the sphere.
  struct SphereFound {
    physics_detail::ColliderState* state;
    bool inside;
  };
  std::vector<SphereFound> sphere_found;
  // Overlap's hits with the ids they are ordered by, so that ordering them reads no collider.
  struct Touching {
    uint64_t id;
    Collider* owner;
  };
  std::vector<Touching> touching;
  std::vector<physics_detail::ColliderState*> detached_scratch;  // RemoveBody
  std::vector<RaycastHit> hits;
  std::vector<Collider*> found;

  Vec3 gravity{0, -9.81f, 0};
  bool queries_hit_triggers = true;
  ScreenRayFn screen_ray;
  uint32_t tap_mask = Physics::kDefaultRaycastLayers;
  QueryTriggers tap_triggers = QueryTriggers::UseGlobal;
  Ref<Collider> tap_down;
  // The world's change counts as of the last sync pass (written by Sync alone): a pass looks again
  // only at what has changed since.
  struct SyncMarks {
    uint64_t transform_changes = 0;  // Transform::ChangeCount(): some transform moved
    uint64_t layer_changes = 0;      // GameObject::LayerChanges(): some object changed layers
    bool operator==(const SyncMarks&) const = default;
  } synced;
  // Some body's compound or vehicle waits for a rebuild (set through DirtyCompound and DirtyVehicle,
  // cleared by the sync's body step).
  bool structure_dirty = false;
  void DirtyCompound(physics_detail::BodyState& b) { b.compound_dirty = structure_dirty = true; }
  void DirtyVehicle(physics_detail::BodyState& b) { b.vehicle_dirty = structure_dirty = true; }

  // Registration.
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c, bool silent);
  void AddBody(Rigidbody* b);
  void RemoveBody(Rigidbody* b);
  void AddWheel(WheelCollider* w);
  void RemoveWheel(WheelCollider* w);
  void ReRegister(Collider* c);
  // Re-resolves which body each collider (and wheel) under `root` belongs to.
  void Reattach(GameObject* root);
  void RebuildShape(physics_detail::ColliderState& s);
  // RebuildShape, then hands the new shape to Bullet's view and marks the body's compound for a rebuild.
  void Reshape(physics_detail::ColliderState& s);
  void LeaveCompound(physics_detail::ColliderState& s);

  // Frame work.
  // Brings Bullet's view and the bodies up to date with the transforms: layers, then the colliders
  // that moved, then the bodies.
  void Sync();
  void RefileLayers();
  void SyncMovedColliders();
  void SyncBodies(bool transforms_moved);
  void SyncCollider(physics_detail::ColliderState& s, bool force);
  bool BodyChanged(physics_detail::ColliderState& s);
  void ReadPose(physics_detail::ColliderState& s);
  void MovePart(physics_detail::ColliderState& s);
  // Query-only colliders whose copies wait for a query.
  void MarkStale(physics_detail::ColliderState& s);
  void Unstale(physics_detail::ColliderState& s);
  // Bullet's view, the query box and the geometry from the collider's synced pose.
  void SyncCopies(physics_detail::ColliderState& s);
  // Brings every query copy up to date, so that queries may read them; one collider's, for a read
  // of just that one.
  void SyncStale();
  void Fresh(physics_detail::ColliderState& s);
  void UpdateQueryBox(physics_detail::ColliderState& s);
  void MoveQueryBox(physics_detail::ColliderState& s);
  void SyncBody(physics_detail::BodyState& b);
  void FollowObject(physics_detail::BodyState& b);
  void RebuildCompound(physics_detail::BodyState& b);
  void RebuildVehicle(physics_detail::BodyState& b);
  void UpdateVehicleInWorld(physics_detail::BodyState& b);
  void Step(float dt);
  void RestKinematicBodies();
  void WriteBack();
  void ApplyWheels(physics_detail::BodyState& b, float dt);
  void ReadWheels(physics_detail::BodyState& b, float dt);
  void Triggers();
  void Taps();
  void ReaddBody(physics_detail::BodyState& b);
  void Follow(physics_detail::ColliderState& s);
  void Unfollow(physics_detail::ColliderState& s);
  static void UpdateGeom(physics_detail::ColliderState& s);
  // Calls fn(component, other) on every enabled component of the collider's object and of its body's
  // object (each object once), skipping whatever dies on the way.
  static void Deliver(Collider* self, Collider* other, void (*fn)(Component*, Collider*));

  // Queries.
  bool SeesTriggers(QueryTriggers q) const {
    return q == QueryTriggers::Collide || (q == QueryTriggers::UseGlobal && queries_hit_triggers);
  }
  // Colliders on the layers of `mask` whose box touches the box (or the ray), into `candidates`
  // (cleared first).
  void Candidates(const btVector3& min, const btVector3& max, uint32_t mask);
  // Those whose box is within reach of the sphere, into `sphere_found` (cleared first).
  void SphereCandidates(const Vec3& c, float r, uint32_t mask);
  void RayCandidates(const btVector3& from, const btVector3& to, uint32_t mask);
  bool Usable(const physics_detail::ColliderState& s, uint32_t mask, bool triggers) const;
  // The collider's nearest hit on from..to, as a fraction; false if none.
  bool RayHit(physics_detail::ColliderState& s, const btVector3& from, const btVector3& to, float& fraction,
              btVector3& normal) const;
  bool SphereTouches(physics_detail::ColliderState& s, const Vec3& c, float r);
  bool Touches(const SphereFound& f, const Vec3& c, float r);
  bool Touch(physics_detail::ColliderState& a, physics_detail::ColliderState& b);
  // Into `found`, in creation order: all of them, or the first `keep`.
  int Overlap(const Vec3& c, float r, uint32_t mask, QueryTriggers q, size_t keep = SIZE_MAX);
  int Rays(const Ray& ray, float max_distance, uint32_t mask, QueryTriggers q, bool nearest_only);  // into `hits`
};

namespace physics_detail {
inline PhysicsModule::Impl* CurrentImpl() {
  PhysicsModule* m = PhysicsModule::Current();
  return m ? &m->impl() : nullptr;
}
}  // namespace physics_detail

}  // namespace platform
