/*
 * Checks a level template's track and navigation mesh sizes without instantiating the level. Walk
 * goes down the node tree composing world transforms and collects the surface, the boxes of static
 * colliders and the track points into a Found. LevelGeometryProblems then merges the boxes into
 * the ground and the mesh bounds, and tests the points and the sizes against them. Problems are
 * gathered as text rather than thrown, and an empty list means none was found.
 */
#include "level/level_geometry.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "platform/core/resources.h"
#include "platform/core/template.h"
#include "platform/navigation/navigation.h"
#include "platform/navigation/navmesh_limits.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/spline/spline.h"

namespace game {

namespace {

using platform::Mat4;
using platform::TemplateComponent;
using platform::TemplateNode;
using platform::Vec3;

// A world-space box that grows to hold points.
struct Box {
  // Starts inside out, so the first point added becomes both min and max.
  Vec3 min{INFINITY}, max{-INFINITY};
  // Testing x is enough, since Add widens all three axes together.
  bool Empty() const { return !(min.x <= max.x); }
  void Add(const Vec3& p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
  void Add(const Box& b) {
    // Adding an empty box's infinite corners would stretch this one over all space, and every
    // track point would then seem to be on the ground.
    if (!b.Empty()) Add(b.min), Add(b.max);
  }
};

// What a component type is, learnt once per type from a bare instance, so that only the few
// components the checks read are built with their fields.
enum Kind : uint8_t { kBody = 1, kSurface = 2, kCollider = 4, kSpline = 8 };
// Returns a bit set, so a type can have several kinds; 0 means the checks ignore it.
uint8_t KindsOf(const platform::ComponentType* type) {
  static std::unordered_map<const platform::ComponentType*, uint8_t> known;
  if (!type || !type->create) return 0;
  auto [it, fresh] = known.try_emplace(type, 0);
  if (fresh) {
    const std::unique_ptr<platform::Component> bare(type->create());
    it->second = (dynamic_cast<platform::Rigidbody*>(bare.get()) ? kBody : 0) |
                 (dynamic_cast<platform::NavMeshSurface*>(bare.get()) ? kSurface : 0) |
                 (dynamic_cast<platform::Collider*>(bare.get()) ? kCollider : 0) |
                 (dynamic_cast<platform::Spline*>(bare.get()) ? kSpline : 0);
  }
  return it->second;
}

// A detached component with the template's fields applied, as the engine would set them.
template <class T>
std::unique_ptr<T> Scratch(const TemplateComponent& c) {
  std::unique_ptr<platform::Component> made(c.type->create());
  platform::LoadContext ctx(c.where, nullptr);
  for (const auto& [desc, value] : c.fields)
    if (desc) desc->apply(made.get(), value, ctx);
  // The cast is unchecked: callers must first have seen the matching bit from KindsOf.
  return std::unique_ptr<T>(static_cast<T*>(made.release()));
}

void AddCorners(Box& box, const Mat4& m, const Vec3& center, const Vec3& half, const platform::Quat& rot = {1, 0, 0, 0}) {
  // Bits 0, 1 and 2 of i pick the sign of x, y and z: i = 5 gives (+x, -y, +z). Each corner is
  // transformed on its own, so a rotated box still gets a world box that encloses it.
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
    box.Add(Vec3(m * glm::vec4(center + rot * corner, 1.f)));
  }
}

// The world box of a collider on an object placed by `m`.
Box ColliderBox(const platform::Collider& c, const Mat4& m) {
  Box box;
  const platform::ColliderShape s = c.Shape();
  switch (s.kind) {
    case platform::ColliderShape::kBox: AddCorners(box, m, c.center(), s.half); break;
    // The sphere is bounded through its cube, so rotation can widen the result: radius 1 turned 45
    // degrees about y reaches about 1.41 along x.
    case platform::ColliderShape::kSphere: AddCorners(box, m, c.center(), Vec3(s.radius)); break;
    case platform::ColliderShape::kCapsule: {
      Vec3 half(s.radius);
      // Half the height replaces the radius along the capsule's axis: radius 0.5 and height 2 on
      // axis 1 give half sizes (0.5, 1, 0.5).
      half[s.axis] = s.height / 2;
      AddCorners(box, m, c.center(), half);
      break;
    }
    case platform::ColliderShape::kMesh: {
      const auto& mesh = static_cast<const platform::MeshCollider&>(c);
      for (const auto& b : mesh.boxes()) AddCorners(box, m, c.center() + b.center, b.size / 2.f, b.rotation);
      for (const Vec3& v : mesh.mesh().vertices) box.Add(Vec3(m * glm::vec4(c.center() + v, 1.f)));
      break;
    }
  }
  return box;
}

struct Track {
  std::string where;
  std::vector<Vec3> points;  // world space
};

struct Found {
  std::unique_ptr<platform::NavMeshSurface> surface;
  std::string surface_where;
  struct Solid {
    int layer;
    Box box;
  };
  std::vector<Solid> solids;  // static, solid colliders of active objects
  std::vector<Track> tracks;
};

// on_body is passed by value, so a body marks its own object and everything below it, but not its
// siblings.
void Walk(const TemplateNode& n, const Mat4& parent, bool on_body, Found& f) {
  // An inactive node drops its whole subtree, active children included.
  if (!n.active) return;
  const Mat4 m = parent * glm::translate(Mat4(1.f), n.position) * glm::mat4_cast(n.rotation) * glm::scale(Mat4(1.f), n.scale);
  // A separate pass, so that a collider listed before the body on the same object is also treated
  // as moving.
  for (const auto& c : n.components)
    if (KindsOf(c.type) & kBody) on_body = true;
  for (const auto& c : n.components) {
    const uint8_t kinds = c.enabled ? KindsOf(c.type) : 0;
    // The first enabled surface met, parents before children, is the one used.
    if (!f.surface && (kinds & kSurface)) {
      f.surface = Scratch<platform::NavMeshSurface>(c);
      f.surface_where = c.where;
      continue;
    }
    if (kinds & kCollider) {
      const auto col = Scratch<platform::Collider>(c);
      // Triggers and colliders carried by a body are left out, as neither is fixed ground.
      if (!on_body && !col->isTrigger()) f.solids.push_back({n.layer, ColliderBox(*col, m)});
      continue;
    }
    if (kinds & kSpline) {
      const auto spline = Scratch<platform::Spline>(c);
      Track t{c.where, {}};
      for (const Vec3& p : spline->points()) t.points.push_back(Vec3(m * glm::vec4(p, 1.f)));
      f.tracks.push_back(std::move(t));
    }
  }
  for (const auto& child : n.children) Walk(child, m, on_body, f);
}

}  // namespace

std::vector<std::string> LevelGeometryProblems(const platform::Template& level) {
  std::vector<std::string> errors;
  Found f;
  Walk(level.root(), Mat4(1.f), false, f);
  // The ground: what the navigation mesh is built on and can walk, the whole level without a surface.
  Box ground, all;
  for (const auto& s : f.solids) {
    // Layers outside the surface's mask count for nothing. Obstacle layers add to the mesh bounds
    // but not to the ground, so a track point over an obstacle alone is off the ground.
    if (f.surface && !f.surface->layerMask.Contains(s.layer)) continue;
    all.Add(s.box);
    if (!f.surface || !f.surface->obstacleLayers.Contains(s.layer)) ground.Add(s.box);
  }
  const std::string file = platform::Resources::FileOf(level.path());
  if (f.tracks.empty()) errors.push_back(file + ": has no track (a Spline for the truck to follow)");
  for (const Track& t : f.tracks) {
    if (t.points.size() < 2) {
      errors.push_back(t.where + "/points: the track needs at least two points, it has " + std::to_string(t.points.size()));
      continue;
    }
    // Points are compared with one box around all the ground, in x and z only; height is ignored.
    // With ground from x -10 to 10, a point at x = 12 is reported and one at exactly 10 passes.
    for (size_t i = 0; i < t.points.size(); ++i) {
      const Vec3& p = t.points[i];
      const std::string at = t.where + "/points/" + std::to_string(i) + ": ";
      // Must come before the range test: comparisons with NaN are false, so such a point would
      // pass as on the ground.
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        errors.push_back(at + "the point is not finite");
      } else if (ground.Empty()) {
        errors.push_back(at + "the level has no ground under its track");
        // One report per track is enough, as the missing ground is the same for the remaining
        // points.
        break;
      } else if (p.x < ground.min.x || p.x > ground.max.x || p.z < ground.min.z || p.z > ground.max.z) {
        errors.push_back(at + "the point (" + platform::NumberText(p.x) + ", " + platform::NumberText(p.z) + ") is off the level's ground (x " +
                         platform::NumberText(ground.min.x) + " to " + platform::NumberText(ground.max.x) + ", z " + platform::NumberText(ground.min.z) + " to " +
                         platform::NumberText(ground.max.z) + "): the truck could never reach the end");
      }
    }
  }
  if (f.surface && !all.Empty()) {
    const platform::NavMeshSurface& s = *f.surface;
    // The sizes are judged against the bounds of everything the mesh is built from, obstacles
    // included, so a distant obstacle enlarges them too.
    const platform::NavMeshSizes sizes{s.cellSize, s.cellHeight, s.tileSize, s.agentRadius, s.agentHeight, all.min, all.max};
    if (std::string problem = platform::NavMeshSizeProblem(sizes); !problem.empty())
      errors.push_back(f.surface_where + ": " + problem);
  }
  return errors;
}

}  // namespace game
