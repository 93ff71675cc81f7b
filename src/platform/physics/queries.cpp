// Ray casts and sphere overlaps: the colliders' box tree finds candidates, exact tests decide. Every
// buffer used is kept between calls, so a warmed-up query allocates nothing.
#include <algorithm>
#include <bit>

#include "platform/physics/internal.h"

namespace platform {

using namespace physics_detail;

namespace {

// Far enough for any level; keeps an "infinite" ray finite for the tree walk.
constexpr float kLongestRay = 1e4f;
// Overlaps into a buffer up to this size keep their finds in order as they go instead of sorting.
constexpr size_t kFewKept = 64;

// Gathers the owners of the tree leaves that a walk reaches into a list it does not own, so out
// has to be set before the walk starts.
struct Collect final : btDbvt::ICollide {
  std::vector<ColliderState*>* out = nullptr;
  void Process(const btDbvtNode* leaf) override { out->push_back(static_cast<ColliderState*>(leaf->data)); }
};

// Projects p onto the line ab and clamps the fraction to the segment. With a = (0,0,0), b =
// (4,0,0) and p = (6,1,0) the fraction is 24 / 16 = 1.5, clamped to 1, which gives b.
Vec3 ClosestOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const float l2 = glm::dot(ab, ab);
  // A segment with next to no length would divide by about zero below; either end is close enough
  // then.
  if (l2 < 1e-12f) return a;
  return a + ab * std::clamp(glm::dot(p - a, ab) / l2, 0.f, 1.f);
}

// Turns the centre into the box's own axes, where clamping to the half sizes gives the nearest
// point of the box. With half sizes of 1, a local centre of (3,0,0) and r = 2, the gap is 2 and 4
// <= 4 counts as touching. A centre inside the box has a gap of 0.
bool SphereBox(const Vec3& c, float r, const BoxGeom& b) {
  const Vec3 local = glm::inverse(b.rotation) * (c - b.center);
  const Vec3 q = glm::clamp(local, -b.half, b.half);
  const Vec3 d = local - q;
  return glm::dot(d, d) <= r * r;
}

// Strict on every axis, so a point exactly on a face counts as outside.
bool InsideBox(const Vec3& p, const BoxGeom& b) {
  const Vec3 local = glm::abs(glm::inverse(b.rotation) * (p - b.center));
  return local.x < b.half.x && local.y < b.half.y && local.z < b.half.z;
}

// Closest point of triangle abc to p (by regions of the triangle).
Vec3 ClosestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  // Corners and edges are ruled out one after another, each return taking the region where p's
  // nearest point lies; what reaches the end projects into the face. The later tests lean on the
  // earlier returns, so their order matters.
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc, vb and va are the unscaled weights of c, b and a for p's projection. A weight of zero or
  // less puts the projection on or beyond the edge opposite that corner.
  const float vc = d1 * d4 - d3 * d2;
  // d1 - d3 is the squared length of ab, so the quotient is the fraction along the edge. For an
  // edge 4 long and p level with a spot 1 from a, d1 = 4 and d3 = -12, giving 4 / 16 = 0.25.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  // The three weights are scaled to sum to 1; a's share is implied by starting from a.
  const float denom = 1.f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// Tests a sphere against the triangles it is handed. The centre must be in the same frame as the
// triangles, and r2 is the squared radius.
struct SphereTriangles final : btTriangleCallback {
  Vec3 c{0};
  float r2 = 0;
  bool hit = false;
  void processTriangle(btVector3* t, int, int) override {
    // The callback has no way to stop Bullet's walk, so once one triangle touches, the rest are
    // passed over cheaply.
    if (hit) return;
    const Vec3 q = ClosestOnTriangle(c, Gl(t[0]), Gl(t[1]), Gl(t[2]));
    hit = glm::dot(q - c, q - c) <= r2;
  }
};

// Keeps the nearest hit on the one object tested. Bullet starts the closest fraction at 1, the end
// of the ray, and each accepted hit lowers it.
struct NearestRay final : btCollisionWorld::RayResultCallback {
  btVector3 normal{0, 1, 0};
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    // Bullet may report the normal in the object's axes; the basis alone turns it to world axes,
    // since a direction takes no translation.
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

struct AnyContact final : btCollisionWorld::ContactResultCallback {
  bool hit = false;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                           int, int) override {
    // Bullet's distance is negative for overlap and positive for a gap, so shapes up to 1e-4 apart
    // still count as touching.
    if (cp.getDistance() <= 1e-4f) hit = true;
    return 0;
  }
};

}  // namespace

// Fills candidates with the colliders whose tree boxes meet the given box, in whatever order the
// walk finds them. The list is overwritten by the next call here or to RayCandidates.
void PhysicsModule::Impl::Candidates(const btVector3& min, const btVector3& max, uint32_t mask) {
  candidates.clear();
  Collect c;
  c.out = &candidates;
  const btDbvtVolume box = btDbvtVolume::FromMM(min, max);
  // Visits one tree per set bit, lowest first, clearing that bit each round. A mask of binary 1010
  // visits tree 1, then tree 3, then stops at 0.
  for (uint32_t left = mask; left; left &= left - 1) {
    const btDbvt& tree = query_trees[static_cast<size_t>(std::countr_zero(left))];
    if (tree.m_root) tree.collideTVNoStackAlloc(tree.m_root, box, stack, c);
  }
}

void PhysicsModule::Impl::SphereCandidates(const Vec3& c, float r, uint32_t mask) {
  sphere_found.clear();
  // A leaf's box holds its collider, so a box out of the sphere's reach holds nothing that touches
  // it; the reach is padded a little so that rounding here never drops what the exact test takes.
  // The walk reads the tree's flat copy front to back, skipping the subtree of a box out of reach.
  const float reach = r * 1.0001f + 1e-4f;
  // Squared once here so that the test at each node needs no square root.
  const float reach2 = reach * reach;
  auto near = [&](const btDbvtVolume& v) {
    const btVector3& lo = v.Mins();
    const btVector3& hi = v.Maxs();
    // The gap along one axis, 0 when the centre lies between the two sides. For a box from 2 to 5
    // and a centre at 0 this is max(2, 0, -5) = 2.
    const float dx = std::max({lo.x() - c.x, 0.f, c.x - hi.x()});
    const float dy = std::max({lo.y() - c.y, 0.f, c.y - hi.y()});
    const float dz = std::max({lo.z() - c.z, 0.f, c.z - hi.z()});
    return dx * dx + dy * dy + dz * dz <= reach2;
  };
  // A box whose farthest corner is well within the sphere holds a collider that touches it; the
  // allowance is far above any rounding of this or of the exact test.
  const float inner = r * 0.9999f - 1e-3f;
  // For a radius of about 0.001 or less nothing is left after the allowance. No sum of squares is
  // <= -1, so inside then answers false and the exact test decides.
  const float inner2 = inner > 0 ? inner * inner : -1.f;
  auto inside = [&](const btDbvtVolume& v) {
    const btVector3& lo = v.Mins();
    const btVector3& hi = v.Maxs();
    // The farther of the two sides on each axis; together they give the box's farthest corner from
    // the centre.
    const float fx = std::max(std::abs(c.x - lo.x()), std::abs(hi.x() - c.x));
    const float fy = std::max(std::abs(c.y - lo.y()), std::abs(hi.y() - c.y));
    const float fz = std::max(std::abs(c.z - lo.z()), std::abs(hi.z() - c.z));
    return fx * fx + fy * fy + fz * fz <= inner2;
  };
  for (uint32_t left = mask; left; left &= left - 1) {
    const size_t layer = static_cast<size_t>(std::countr_zero(left));
    if (!query_trees[layer].m_root) continue;
    const std::vector<FlatNode>& nodes = Flat(layer).nodes;
    for (size_t i = 0; i < nodes.size();) {
      const FlatNode& n = nodes[i];
      if (!near(n.volume)) {
        // skip is the index just after this node's subtree, so the walk lands on the next branch,
        // or at the end of the list.
        i = n.skip;
        continue;
      }
      if (ColliderState* s = n.leaf) {
        // What the exact test reads of it is asked for while the walk goes on.
        __builtin_prefetch(&s->id);
        __builtin_prefetch(&s->geom.b);
        sphere_found.push_back({s, inside(n.volume)});
      }
      ++i;
    }
  }
}

// Gives the layer's tree as one array, rebuilt only when leaf_changes differs from the count it
// was made at. Whatever alters a tree's leaves or boxes must therefore change that count, or
// sphere queries go on reading the old layout.
const PhysicsModule::Impl::FlatTree& PhysicsModule::Impl::Flat(size_t layer) {
  FlatTree& flat = flat_trees[layer];
  if (flat.made_at == leaf_changes[layer]) return flat;
  flat.made_at = leaf_changes[layer];
  flat.nodes.clear();
  // Depth first: a node's skip is known once its subtree is laid out after it.
  struct Lay {
    static void Node(const btDbvtNode* n, std::vector<FlatNode>& out) {
      // Kept as an index because the pushes below may move the vector's storage and leave a
      // reference dangling.
      const size_t at = out.size();
      out.push_back({n->volume, n->isleaf() ? static_cast<ColliderState*>(n->data) : nullptr, 0});
      if (n->isinternal()) {
        Node(n->childs[0], out);
        Node(n->childs[1], out);
      }
      // For a root with two leaves the nodes are 0, 1 and 2; the leaves get skips 2 and 3, and the
      // root gets 3, the end.
      out[at].skip = static_cast<uint32_t>(out.size());
    }
  };
  if (query_trees[layer].m_root) Lay::Node(query_trees[layer].m_root, flat.nodes);
  return flat;
}

void PhysicsModule::Impl::RayCandidates(const btVector3& from, const btVector3& to, uint32_t mask) {
  candidates.clear();
  Collect c;
  c.out = &candidates;
  btVector3 dir = to - from;
  const btScalar len = dir.length();
  // Too short to have a direction; candidates stays empty and the division below is avoided.
  if (len < 1e-9f) return;
  dir /= len;
  btVector3 inv;
  // An axis the ray does not move along gets a huge inverse in place of a division by zero.
  for (int i = 0; i < 3; ++i) inv[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
  // Tells the box test which side of a box the ray meets first on each axis.
  unsigned signs[3] = {inv[0] < 0, inv[1] < 0, inv[2] < 0};
  const btVector3 zero(0, 0, 0);
  for (uint32_t left = mask; left; left &= left - 1) {
    const btDbvt& tree = query_trees[static_cast<size_t>(std::countr_zero(left))];
    // dir has length 1, so len is also the limit in the walk's own units. The two zero vectors
    // widen the boxes by nothing, as a ray has no thickness.
    if (tree.m_root) tree.rayTestInternal(tree.m_root, from, to, inv, signs, len, zero, zero, ray_stack, c);
  }
}

// Decides whether a candidate may be reported at all, before any exact test is spent on it.
bool PhysicsModule::Impl::Usable(const ColliderState& s, uint32_t mask, bool triggers) const {
  if (s.slot == static_cast<size_t>(-1) || (s.trigger && !triggers)) return false;
  // The tree a collider sits in is its layer's as of the last sync, which every query runs first.
  if (s.tree_layer < 0 || !((mask >> s.tree_layer) & 1u)) return false;
  // The climb through the owner's ancestors is skipped while the key is unchanged since the last
  // pass. Only a pass is remembered; a collider being destroyed is checked afresh each time.
  const uint64_t key = AliveKey();
  if (s.alive_as_of == key) return true;
  if (SelfOrAncestorDestroying(s.owner)) return false;
  s.alive_as_of = key;
  return true;
}

// Casts at one collider. On a hit, fraction runs from 0 at from to 1 at to, and normal is a unit
// vector in world axes; on a miss both are left as they were.
bool PhysicsModule::Impl::RayHit(ColliderState& s, const btVector3& from, const btVector3& to, float& fraction,
                                 btVector3& normal) const {
  // A ray that starts inside a solid primitive does not hit it.
  const Vec3 o = Gl(from);
  const Geom& g = s.geom;
  if ((g.kind == ColliderShape::kBox && InsideBox(o, g.box)) ||
      (g.kind == ColliderShape::kSphere && glm::dot(o - g.a, o - g.a) < g.radius * g.radius) ||
      (g.kind == ColliderShape::kCapsule && glm::length(o - ClosestOnSegment(o, g.a, g.b)) < g.radius))
    return false;
  NearestRay cb;
  const btTransform tf(btQuaternion::getIdentity(), from), tt(btQuaternion::getIdentity(), to);
  btCollisionWorld::rayTestSingle(tf, tt, &s.object, s.shape.get(), s.object.getWorldTransform(), cb);
  if (!cb.hasHit()) return false;
  fraction = cb.m_closestHitFraction;
  // Normalizing a near-zero normal would give garbage, so straight up stands in for it.
  normal = cb.normal.fuzzyZero() ? btVector3(0, 1, 0) : cb.normal.normalized();
  return true;
}

// Exact test by shape, in world space apart from mesh triangles. Just touching counts: spheres of
// radius 1 and 2 with centres 3 apart pass, as 9 <= 9.
bool PhysicsModule::Impl::SphereTouches(ColliderState& s, const Vec3& c, float r) {
  const Geom& g = s.geom;
  switch (g.kind) {
    case ColliderShape::kSphere:
      return glm::dot(c - g.a, c - g.a) <= (r + g.radius) * (r + g.radius);
    case ColliderShape::kBox:
      return SphereBox(c, r, g.box);
    case ColliderShape::kCapsule: {
      const Vec3 q = ClosestOnSegment(c, g.a, g.b);
      return glm::dot(c - q, c - q) <= (r + g.radius) * (r + g.radius);
    }
    case ColliderShape::kMesh: {
      for (const BoxGeom& b : g.boxes)
        if (SphereBox(c, r, b)) return true;
      if (!g.has_triangles || !s.bvh) return false;
      SphereTriangles cb;
      // Triangles live in the collider's frame, scale applied.
      cb.c = glm::inverse(s.rotation) * (c - s.position);
      // Undoing a rotation and a translation keeps lengths, so the radius carries over unchanged.
      cb.r2 = r * r;
      // The box around the sphere only narrows down which triangles are handed over; the callback
      // measures the real distance.
      s.bvh->processAllTriangles(&cb, Bt(cb.c - Vec3(r)), Bt(cb.c + Vec3(r)));
      return cb.hit;
    }
  }
  return false;
}

// A sphere on either side takes the direct test; only pairs without one need Bullet's costlier
// contact test.
bool PhysicsModule::Impl::Touch(ColliderState& a, ColliderState& b) {
  if (a.geom.kind == ColliderShape::kSphere) return SphereTouches(b, a.geom.a, a.geom.radius);
  if (b.geom.kind == ColliderShape::kSphere) return SphereTouches(a, b.geom.a, b.geom.radius);
  AnyContact cb;
  world.contactPairTest(&a.object, &b.object, cb);
  return cb.hit;
}

// A solid primitive inside its box touches a sphere that holds the box; a mesh may be empty.
bool PhysicsModule::Impl::Touches(const SphereFound& f, const Vec3& c, float r) {
  if (f.inside && f.state->geom.kind != ColliderShape::kMesh) return true;
  return SphereTouches(*f.state, c, r);
}

// Leaves in found the owners of at most keep touching colliders, lowest id first, and returns how
// many. The order does not depend on how the trees happen to be built.
int PhysicsModule::Impl::Overlap(const Vec3& c, float r, uint32_t mask, QueryTriggers q, size_t keep) {
  found.clear();
  // Written as a negation so that NaN is turned away along with negative radii; a radius of 0
  // still works as a point test.
  if (!(r >= 0)) return 0;
  const bool triggers = SeesTriggers(q);
  SphereCandidates(c, r, mask);
  touching.clear();
  auto older = [](const Touching& a, const Touching& b) { return a.id < b.id; };
  if (keep <= kFewKept) {
    // A small buffer's worth: kept in order as they are found, the newest dropped once it is full.
    if (keep == 0) return 0;
    for (const SphereFound& f : sphere_found) {
      ColliderState* s = f.state;
      // Once the buffer is full, one newer than all it holds is not even tested.
      const bool full = touching.size() == keep;
      if (full && s->id > touching.back().id) continue;
      if (!Usable(*s, mask, triggers) || !Touches(f, c, r)) continue;
      // Dropped only now that the newcomer has passed every test. With keep = 2 and ids 3 and 8
      // held, a touching 5 replaces 8, leaving 3 and 5, while a 9 was already skipped above.
      if (full) touching.pop_back();
      const Touching t{s->id, s->owner};
      touching.insert(std::upper_bound(touching.begin(), touching.end(), t, older), t);
    }
    for (const Touching& t : touching) found.push_back(t.owner);
    return static_cast<int>(found.size());
  }
  for (const SphereFound& f : sphere_found)
    if (Usable(*f.state, mask, triggers) && Touches(f, c, r)) touching.push_back({f.state->id, f.state->owner});
  if (touching.size() > keep) {
    // Only the first `keep` in creation order are asked for: pick them, then order just those.
    std::nth_element(touching.begin(), touching.begin() + static_cast<std::ptrdiff_t>(keep), touching.end(), older);
    touching.resize(keep);
  }
  std::sort(touching.begin(), touching.end(), older);
  for (const Touching& t : touching) found.push_back(t.owner);
  return static_cast<int>(found.size());
}

// Leaves the hits in hits, nearest first, and returns their number; with nearest_only there is at
// most one.
int PhysicsModule::Impl::Rays(const Ray& given, float max_distance, uint32_t mask, QueryTriggers q, bool nearest_only) {
  hits.clear();
  const float len = std::min(max_distance, kLongestRay);
  const float dir_len = glm::length(given.direction);
  // The negated comparisons also catch NaN, and a direction of almost no length is refused before
  // it is divided by.
  if (!(len > 0) || !(dir_len > 1e-12f)) return 0;
  const Ray ray{given.origin, given.direction / dir_len};
  const bool triggers = SeesTriggers(q);
  const btVector3 from = Bt(ray.origin), to = Bt(ray.origin + ray.direction * len);
  RayCandidates(from, to, mask);
  for (ColliderState* s : candidates) {
    if (!Usable(*s, mask, triggers)) continue;
    float f = 0;
    btVector3 n;
    if (!RayHit(*s, from, to, f, n)) continue;
    RaycastHit h;
    h.collider = s->owner;
    // The direction has length 1, so the fraction scales straight to world units: 0.2 of a 50 long
    // ray is 10.
    h.distance = f * len;
    h.point = ray.origin + ray.direction * h.distance;
    h.normal = Gl(n);
    if (nearest_only && !hits.empty()) {
      const RaycastHit& best = hits[0];
      // At equal distance the lower id wins, the same rule as the sort below, so the single hit is
      // the one a full cast would list first.
      if (h.distance > best.distance || (h.distance == best.distance && h.collider->Id() > best.collider->Id())) continue;
      hits[0] = h;
    } else {
      hits.push_back(h);
    }
  }
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.collider->Id() < b.collider->Id();
  });
  return static_cast<int>(hits.size());
}

// ---- the static facade ---------------------------------------------------------------------------

namespace {
// Every query enters here, so transforms and trees are brought up to date before it reads them.
// Gives null when there is no current module, which callers turn into an empty result.
PhysicsModule::Impl* Ready() {
  PhysicsModule* m = PhysicsModule::Current();
  if (!m) return nullptr;
  m->impl().Sync();
  m->impl().SyncStale();
  return &m->impl();
}
}  // namespace

Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggers triggers) {
  return Raycast(Ray{origin, direction}, hit, maxDistance, layerMask, triggers);
}

// hit is written only when something was struck; on a miss the caller's value stays.
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  auto* impl = Ready();
  if (!impl || impl->Rays(ray, maxDistance, layerMask, triggers, true) == 0) return false;
  hit = impl->hits[0];
  return true;
}

int Physics::RaycastAll(const Ray& ray, std::span<RaycastHit> results, float maxDistance, uint32_t layerMask,
                        QueryTriggers triggers) {
  auto* impl = Ready();
  if (!impl) return 0;
  // Rays must run first, as it fills hits. The count returned is what fits in results, so extra
  // hits are cut from the far end.
  const int n = std::min(impl->Rays(ray, maxDistance, layerMask, triggers, false), static_cast<int>(results.size()));
  std::copy_n(impl->hits.begin(), n, results.begin());
  return n;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  auto* impl = Ready();
  if (!impl) return {};
  impl->Rays(ray, maxDistance, layerMask, triggers, false);
  // Returned as a copy, since the next ray query overwrites the buffer.
  return impl->hits;
}

int Physics::OverlapSphere(const Vec3& center, float radius, std::span<Collider*> results, uint32_t layerMask,
                           QueryTriggers triggers) {
  auto* impl = Ready();
  if (!impl) return 0;
  // The span's size goes in as the limit, so the count can never exceed the room in results.
  const int n = impl->Overlap(center, radius, layerMask, triggers, results.size());
  std::copy_n(impl->found.begin(), n, results.begin());
  return n;
}

std::vector<Collider*> Physics::OverlapSphere(const Vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers) {
  auto* impl = Ready();
  if (!impl) return {};
  impl->Overlap(center, radius, layerMask, triggers);
  return impl->found;
}

Vec3 Physics::gravity() {
  auto* m = PhysicsModule::Current();
  return m ? m->impl().gravity : Vec3(0, -9.81f, 0);
}

void Physics::SetGravity(const Vec3& g) {
  auto* m = PhysicsModule::Current();
  if (!m) return;
  auto& impl = m->impl();
  impl.gravity = g;
  impl.world.setGravity(Bt(g));
  for (BodyState* b : impl.bodies)
    if (b->owner->useGravity()) {
      b->body->setGravity(Bt(g));
      // A sleeping body would otherwise stay at rest under the new gravity until something else
      // woke it.
      b->body->activate(true);
    }
}

bool Physics::queriesHitTriggers() {
  auto* m = PhysicsModule::Current();
  return m ? m->impl().queries_hit_triggers : true;
}
void Physics::SetQueriesHitTriggers(bool on) {
  if (auto* m = PhysicsModule::Current()) m->impl().queries_hit_triggers = on;
}
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { layers::SetIgnoreCollision(a, b, ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) { return !layers::Collide(a, b); }
// Only the syncing done on the way is wanted, so the result is dropped.
void Physics::SyncTransforms() { Ready(); }

}  // namespace platform
