// Collider components and their Bullet shapes.
#include <algorithm>
#include <atomic>

#include "platform/core/log.h"
#include "platform/core/types.h"
#include "platform/physics/internal.h"

namespace platform {

using namespace physics_detail;

namespace {
// Turns collider fields into Bullet shapes, into world-space geometry for the sphere tests and
// into triangles for the navigation mesh. A shape setter stores its value and calls Refresh, which
// leads to RebuildShape reading Shape() again. ColliderState carries the result: RebuildShape
// fills `desc` and the Bullet shapes, UpdateGeom derives `geom` from `desc` and the synced pose,
// and AppendTriangles reads `geom`, so a rebuild has to come before the geometry. The lifecycle
// callbacks just register the collider with a physics module or take it out.
std::atomic<uint64_t> g_next_collider_id{1};
float MaxOf(const Vec3& v) { return std::max({v.x, v.y, v.z}); }

std::unique_ptr<btBoxShape> MakeBox(const Vec3& half) {
  // A zero extent becomes 1 mm, so a flat box stays a valid solid.
  const Vec3 h = glm::max(half, Vec3(1e-3f));
  auto box = std::make_unique<btBoxShape>(Bt(h));
  // The margin stays within half of the thinnest half extent: a half extent of 0.02 gets 0.01, not
  // 0.04.
  box->setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
  return box;
}
}  // namespace

// ---- Collider ------------------------------------------------------------------------------------

Collider::Collider() : id_(g_next_collider_id.fetch_add(1)) {}

// The collider owns its state. It leaves the module first, since the module keeps raw pointers to
// that state.
Collider::~Collider() {
  if (!state_) return;
  if (state_->impl) state_->impl->RemoveCollider(this, true);
  delete state_;
}

void Collider::Fields(FieldTable& t) {
  t.Add("isTrigger", &Collider::isTrigger_);
  t.Add("center", &Collider::center_);
  t.Add("friction", &Collider::friction_);
  t.Add("bounciness", &Collider::bounciness_);
}

void Collider::OnAttach() {
  // A collider attached while inactive or disabled stays out of the world until OnEnable.
  if (gameObject()->activeInHierarchy() && enabled())
    if (auto* impl = CurrentImpl()) impl->AddCollider(this);
}
void Collider::OnEnable() {
  // A collider that already has a module goes back to that one; the current module is used
  // otherwise, and with neither nothing happens.
  if (auto* impl = state_ && state_->impl ? state_->impl : CurrentImpl()) impl->AddCollider(this);
}
void Collider::OnDisable() {
  // Silent when the collider or its object is being destroyed; a plain disable is not, so its
  // trigger pairs still get their exits.
  if (state_ && state_->impl) state_->impl->RemoveCollider(this, IsDestroying() || gameObject()->IsDestroying());
}
void Collider::OnDestroy() {
  if (state_ && state_->impl) state_->impl->RemoveCollider(this, true);
}

void Collider::SetTrigger(bool on) {
  if (isTrigger_ == on) return;
  isTrigger_ = on;
  if (IsInWorld()) {
    // Held in a local, so that adding again does not depend on what the removal leaves in
    // `state_`. Out of the world only the flag changes.
    PhysicsModule::Impl* impl = state_->impl;
    impl->RemoveCollider(this, false);
    impl->AddCollider(this);
  }
}

void Collider::SetCenter(const Vec3& c) {
  center_ = c;
  Refresh();
}

void Collider::Refresh() {
  // Out of the world there is nothing to rebuild; the new value just stays in its field. Setters
  // must store the value before calling this, since the rebuild reads it back through Shape() and
  // center().
  if (!IsInWorld()) return;
  ColliderState& s = *state_;
  PhysicsModule::Impl& impl = *s.impl;
  impl.Reshape(s);
  // Forced, because a field changed and not the transform.
  impl.SyncCollider(s, true);
}

// Also null while the collider is out of the world, even if its state still names a body.
Rigidbody* Collider::attachedRigidbody() const { return state_ && state_->body && IsInWorld() ? state_->body->owner : nullptr; }

bool Collider::GetBounds(Vec3& min, Vec3& max) const {
  if (!IsInWorld()) return false;
  // A query-only collider's Bullet pose may lag behind its transform, so it is brought up to date
  // before the box is read.
  state_->impl->Fresh(*state_);
  btVector3 a, b;
  state_->shape->getAabb(state_->object.getWorldTransform(), a, b);
  min = Gl(a);
  max = Gl(b);
  return true;
}

// ---- shapes --------------------------------------------------------------------------------------

void BoxCollider::Fields(FieldTable& t) {
  // The common fields come from the base; a derived table without this call would lack
  // "isTrigger", "center" and the rest.
  Collider::Fields(t);
  t.Add("size", &BoxCollider::size_);
}
void BoxCollider::SetSize(const Vec3& s) {
  size_ = s;
  Refresh();
}
ColliderShape BoxCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::kBox;
  // The sign of a size does not matter: (1, -2, 4) gives half extents (0.5, 1, 2).
  s.half = glm::abs(size_) * 0.5f;
  return s;
}

void SphereCollider::Fields(FieldTable& t) {
  Collider::Fields(t);
  t.Add("radius", &SphereCollider::radius_);
}
void SphereCollider::SetRadius(float r) {
  radius_ = r;
  Refresh();
}
ColliderShape SphereCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::kSphere;
  s.radius = std::abs(radius_);
  return s;
}

void CapsuleCollider::Fields(FieldTable& t) {
  Collider::Fields(t);
  t.Add("radius", &CapsuleCollider::radius_);
  t.Add("height", &CapsuleCollider::height_);
  t.Add("direction", &CapsuleCollider::direction_);
}
void CapsuleCollider::SetRadius(float r) {
  radius_ = r;
  Refresh();
}
void CapsuleCollider::SetHeight(float h) {
  height_ = h;
  Refresh();
}
ColliderShape CapsuleCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::kCapsule;
  s.radius = std::abs(radius_);
  // The height never falls below the two caps: radius 1.5 with height 2 gives height 3, which is a
  // ball.
  s.height = std::max(std::abs(height_), 2 * s.radius);
  // Relies on CapsuleDirection listing X, Y, Z in the order of the vector indices 0, 1, 2.
  s.axis = static_cast<int>(direction_);
  return s;
}

void MeshCollider::Fields(FieldTable& t) {
  Collider::Fields(t);
  t.Add("boxes", &MeshCollider::boxes_);
  t.Add("mesh", &MeshCollider::mesh_);
}
void MeshCollider::SetBoxes(std::vector<MeshBox> boxes) {
  boxes_ = std::move(boxes);
  Refresh();
}
bool MeshCollider::SetMesh(TriangleMesh mesh) {
  // Checked before anything changes, because RebuildShape and AppendTriangles index the vertices
  // without a range check.
  if (auto p = mesh.Problem(); !p.empty()) {
    LogError(gameObject()->Path() + ": MeshCollider: " + p);
    return false;
  }
  mesh_ = std::move(mesh);
  Refresh();
  return true;
}
ColliderShape MeshCollider::Shape() const {
  ColliderShape s;
  // Only the kind is told here. RebuildShape and UpdateGeom cast the owner to MeshCollider to get
  // at the boxes and triangles, so no other class may return kMesh.
  s.kind = ColliderShape::kMesh;
  return s;
}

std::string TriangleMesh::Problem() const {
  // Empty lists pass, as a mesh collider may have boxes alone.
  if (triangles.size() % 3 != 0)
    return "\"triangles\" holds " + std::to_string(triangles.size()) + " indices, not a multiple of 3";
  // With 4 vertices the valid indices are 0 to 3, so a 4 is reported together with its place in
  // the list.
  for (size_t i = 0; i < triangles.size(); ++i)
    if (triangles[i] < 0 || triangles[i] >= static_cast<int>(vertices.size()))
      return "triangle index " + std::to_string(triangles[i]) + " at " + std::to_string(i) + " is not a vertex (" +
             std::to_string(vertices.size()) + " vertices)";
  return {};
}

namespace {
// Reads an object's keys through `read(key, value)`, which returns false for a key it does not know.
template <class F>
void ReadKeys(const json& j, LoadContext& ctx, const char* what, F read) {
  if (!j.is_object()) {
    ctx.Error(std::string("expected ") + what + ", found " + JsonTypeName(j));
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    PathScope s(ctx, it.key());
    // An unknown key is reported and the remaining keys are still read.
    if (!read(it.key(), it.value())) ctx.Error(std::string("unknown field (expected ") + what + ")");
  }
}
}  // namespace

void FieldCodec<MeshBox>::Read(const json& j, MeshBox& out, LoadContext& ctx) {
  // Reads straight into `out`, so a key that is absent keeps the value already there.
  ReadKeys(j, ctx, "a box {\"center\", \"size\", \"rotation\"}", [&](const std::string& k, const json& v) {
    if (k == "center")
      FieldCodec<Vec3>::Read(v, out.center, ctx);
    else if (k == "size")
      FieldCodec<Vec3>::Read(v, out.size, ctx);
    else if (k == "rotation")
      FieldCodec<Quat>::Read(v, out.rotation, ctx);
    else
      return false;
    return true;
  });
}

void FieldCodec<TriangleMesh>::Read(const json& j, TriangleMesh& out, LoadContext& ctx) {
  // Read into a local, so malformed lists leave `out` as it was. The check waits until all keys
  // are read, since an index can only be judged against the full vertex list.
  TriangleMesh m;
  ReadKeys(j, ctx, "a mesh {\"vertices\", \"triangles\"}", [&](const std::string& k, const json& v) {
    if (k == "vertices")
      FieldCodec<std::vector<Vec3>>::Read(v, m.vertices, ctx);
    else if (k == "triangles")
      FieldCodec<std::vector<int>>::Read(v, m.triangles, ctx);
    else
      return false;
    return true;
  });
  if (auto p = m.Problem(); !p.empty()) {
    ctx.Error(p);
    return;
  }
  out = std::move(m);
}

CONVOY_COMPONENT(BoxCollider);
CONVOY_COMPONENT(SphereCollider);
CONVOY_COMPONENT(CapsuleCollider);
CONVOY_COMPONENT(MeshCollider);

// ---- Bullet shapes -------------------------------------------------------------------------------

void PhysicsModule::Impl::RebuildShape(ColliderState& s) {
  LeaveCompound(s);  // its compound must never hold the shape freed below
  s.desc = s.owner->Shape();
  s.center = s.owner->center();
  const ColliderShape& d = s.desc;
  const Vec3 sc = s.scale;
  // The parts go before the mesh, because the triangle shape among them points into it. Until
  // `s.shape` is replaced below, an old compound still lists the freed parts and must not be used.
  s.parts.clear();
  s.mesh.reset();
  s.bvh = nullptr;
  s.sim_compound.reset();
  switch (d.kind) {
    case ColliderShape::kBox:
      s.shape = MakeBox(d.half * sc);
      break;
    case ColliderShape::kSphere:
      // A Bullet sphere cannot be stretched, so the largest scale counts: radius 0.5 at scale (1,
      // 3, 2) gives 1.5.
      s.shape = std::make_unique<btSphereShape>(std::max(d.radius * MaxOf(sc), 1e-3f));
      break;
    case ColliderShape::kCapsule: {
      const int ax = d.axis;
      const float along = sc[ax];
      const float across = std::max(sc[(ax + 1) % 3], sc[(ax + 2) % 3]);
      const float r = std::max(d.radius * across, 1e-3f);
      // Bullet takes the length between the cap centres, not end to end: radius 0.5 and height 2
      // give 1. At scale (2, 1, 1) along Y the radius becomes 1 and the length 0.
      const float cyl = std::max(d.height * along - 2 * r, 0.f);
      if (ax == 0)
        s.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (ax == 2)
        s.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      else
        s.shape = std::make_unique<btCapsuleShape>(r, cyl);
      break;
    }
    case ColliderShape::kMesh: {
      auto* mc = static_cast<const MeshCollider*>(s.owner);
      // No tree: queries walk the few parts directly and allocate nothing.
      auto compound = std::make_unique<btCompoundShape>(false);
      // Both compounds share the same boxes. Bullet compounds do not own their children, so
      // `parts` keeps them alive.
      auto sim = std::make_unique<btCompoundShape>(false);
      for (const MeshBox& b : mc->boxes()) {
        auto box = MakeBox(glm::abs(b.size) * 0.5f * sc);
        // The collider's own "center" is left out here, as the collider's pose already includes
        // it.
        const btTransform at = Bt(b.center * sc, b.rotation);
        compound->addChildShape(at, box.get());
        sim->addChildShape(at, box.get());
        s.parts.push_back(std::move(box));
      }
      const auto& v = mc->mesh().vertices;
      const auto& tris = mc->mesh().triangles;
      // Without triangles `bvh` stays null, which UpdateGeom turns into `has_triangles` being
      // false.
      if (tris.size() >= 3) {
        s.mesh = std::make_unique<btTriangleMesh>();
        for (size_t i = 0; i + 2 < tris.size(); i += 3)
          s.mesh->addTriangle(Bt(v[static_cast<size_t>(tris[i])] * sc), Bt(v[static_cast<size_t>(tris[i + 1])] * sc),
                              Bt(v[static_cast<size_t>(tris[i + 2])] * sc));
        // Keeps a pointer to `s.mesh`, which must live as long as this shape. The scale is already
        // in its vertices, so a new scale needs a rebuild.
        auto bvh = std::make_unique<btBvhTriangleMeshShape>(s.mesh.get(), true);
        s.bvh = bvh.get();
        compound->addChildShape(btTransform::getIdentity(), bvh.get());
        s.parts.push_back(std::move(bvh));
      }
      s.shape = std::move(compound);
      s.sim_compound = std::move(sim);
      break;
    }
  }
  if (d.kind != ColliderShape::kMesh)
    s.sim_shape = s.shape.get();
  else
    // Triangles collide only while static; on a body just the boxes do.
    s.sim_shape = s.sim_compound->getNumChildShapes() > 0 ? s.sim_compound.get() : nullptr;
}

void PhysicsModule::Impl::UpdateGeom(ColliderState& s) {
  // Sizes, scaling and the 1e-3 floors repeat those of RebuildShape; change both together, or
  // sphere tests and Bullet's shape will disagree.
  const ColliderShape& d = s.desc;
  Geom& g = s.geom;
  g.kind = d.kind;
  const Vec3 sc = s.scale;
  switch (d.kind) {
    case ColliderShape::kBox:
      g.box = {s.position, s.rotation, glm::max(d.half * sc, Vec3(1e-3f))};
      break;
    case ColliderShape::kSphere:
      g.a = s.position;
      g.radius = std::max(d.radius * MaxOf(sc), 1e-3f);
      break;
    case ColliderShape::kCapsule: {
      const int ax = d.axis;
      Vec3 axis(0);
      axis[ax] = 1;
      const float r = std::max(d.radius * std::max(sc[(ax + 1) % 3], sc[(ax + 2) % 3]), 1e-3f);
      // Half the distance between the cap centres. Radius 0.5 and height 2, upright at (0, 1, 0),
      // give 0.5, so the segment runs from y 0.5 to y 1.5.
      const float half_seg = std::max(d.height * sc[ax] * 0.5f - r, 0.f);
      const Vec3 w = s.rotation * axis * half_seg;
      g.a = s.position - w;
      g.b = s.position + w;
      g.radius = r;
      break;
    }
    case ColliderShape::kMesh: {
      auto* mc = static_cast<const MeshCollider*>(s.owner);
      g.boxes.resize(mc->boxes().size());
      for (size_t i = 0; i < g.boxes.size(); ++i) {
        const MeshBox& b = mc->boxes()[i];
        g.boxes[i] = {s.position + s.rotation * (b.center * sc), s.rotation * b.rotation,
                      glm::max(glm::abs(b.size) * 0.5f * sc, Vec3(1e-3f))};
      }
      // Depends on RebuildShape having run for the current mesh.
      g.has_triangles = s.bvh != nullptr;
      break;
    }
  }
}

// ---- triangles for the navigation mesh --------------------------------------------------------------

namespace {
void AddBox(const BoxGeom& b, std::vector<Vec3>& out) {
  Vec3 c[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the corner number choose the positive side in x, y and z: corner 5 is
    // (+x, -y, +z). The face table below relies on this numbering.
    const Vec3 l((i & 1) ? b.half.x : -b.half.x, (i & 2) ? b.half.y : -b.half.y, (i & 4) ? b.half.z : -b.half.z);
    c[i] = b.center + b.rotation * l;
  }
  // Outward faces, counter-clockwise seen from outside.
  static const int f[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Each face is split along its first diagonal, so a box adds 12 triangles, 36 points.
  for (const auto& q : f) {
    out.insert(out.end(), {c[q[0]], c[q[1]], c[q[2]]});
    out.insert(out.end(), {c[q[0]], c[q[2]], c[q[3]]});
  }
}
// A coarse ball or rounded rod around segment a..b: enough to block walking.
void AddRound(const Vec3& a, const Vec3& b, float r, std::vector<Vec3>& out) {
  constexpr int kSlices = 8, kStacks = 4;
  // A sphere passes the same point twice and has no direction of its own; any axis does.
  const Vec3 axis = glm::length(b - a) > 1e-6f ? glm::normalize(b - a) : Vec3(0, 1, 0);
  // Crossing with Y fails for an axis close to Y, as the product shrinks to zero and cannot be
  // normalized, so X is used there.
  const Vec3 u = glm::normalize(std::abs(axis.y) < 0.9f ? glm::cross(axis, Vec3(0, 1, 0)) : glm::cross(axis, Vec3(1, 0, 0)));
  const Vec3 v = glm::cross(axis, u);
  auto ring = [&](int stack, int slice) {
    // Stacks 0..kStacks: lower cap to the equator at a, upper at b.
    const bool upper = stack > kStacks / 2;
    // Stacks 0 to 4 stand at -90, -45, 0, 45 and 90 degrees.
    const float phi = (static_cast<float>(stack) / kStacks - 0.5f) * 3.14159265f;  // -pi/2..pi/2
    const float th = static_cast<float>(slice) / kSlices * 6.2831853f;
    const Vec3 dir = axis * std::sin(phi) + (u * std::cos(th) + v * std::sin(th)) * std::cos(phi);
    // Stack 2 is the equator around `a` and stack 3 already lies around `b`, so the band between
    // them spans the whole segment.
    return (upper ? b : a) + dir * r;
  };
  for (int st = 0; st < kStacks; ++st)
    for (int sl = 0; sl < kSlices; ++sl) {
      const Vec3 p00 = ring(st, sl), p01 = ring(st, sl + 1), p10 = ring(st + 1, sl), p11 = ring(st + 1, sl + 1);
      // The same outward winding as AddBox. At the two poles one triangle of each pair shrinks to
      // almost nothing.
      out.insert(out.end(), {p00, p01, p11, p00, p11, p10});
    }
}
}  // namespace

void Physics::AppendTriangles(const Collider& c, std::vector<Vec3>& out) {
  ColliderState* s = Access::State(const_cast<Collider*>(&c));
  // A collider out of the world adds nothing. Triggers and colliders on bodies are not filtered
  // here; StaticColliders leaves those out.
  if (!s || !c.IsInWorld()) return;
  // Without this a query-only collider could give the geometry of an earlier pose.
  s->impl->Fresh(*s);
  const Geom& g = s->geom;
  switch (g.kind) {
    case ColliderShape::kBox:
      AddBox(g.box, out);
      break;
    case ColliderShape::kSphere:
      AddRound(g.a, g.a, g.radius, out);
      break;
    case ColliderShape::kCapsule:
      AddRound(g.a, g.b, g.radius, out);
      break;
    case ColliderShape::kMesh: {
      for (const BoxGeom& b : g.boxes) AddBox(b, out);
      auto* mc = static_cast<const MeshCollider*>(&c);
      const auto& v = mc->mesh().vertices;
      const auto& t = mc->mesh().triangles;
      // `geom` holds only a flag for triangles, so the corners come from the owner's unscaled mesh
      // and are scaled, rotated and moved here.
      for (size_t i = 0; i + 2 < t.size(); i += 3)
        for (int k = 0; k < 3; ++k)
          out.push_back(s->position + s->rotation * (v[static_cast<size_t>(t[i + static_cast<size_t>(k)])] * s->scale));
      break;
    }
  }
}

std::vector<Collider*> Physics::StaticColliders() {
  std::vector<Collider*> out;
  if (auto* impl = CurrentImpl())
    for (ColliderState* s : impl->colliders)
      if (!s->body && !s->trigger && !SelfOrAncestorDestroying(s->owner)) out.push_back(s->owner);
  // Creation order makes the result independent of the order in which colliders were registered.
  std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->Id() < b->Id(); });
  return out;
}

}  // namespace platform
