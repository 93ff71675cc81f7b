/*
 * Turns the world's registered renderers and particle systems into one frame's flat instance and
 * vertex lists. Collect drives it: camera and light are copied first, because the line ribbons and
 * the depth sort read `eye`; then the buffers are emptied, each visible renderer is routed by type
 * to AddMesh or AddLine, and particles come last. Batches and InstanceCount only read the slots
 * Collect filled, and the batch pointers aim into this object, so the next Collect changes what
 * they show.
 */
#include "platform/render/scene_draw.h"

#include <algorithm>

#include "platform/animation/animation.h"
#include "platform/animation/particles.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/render/camera.h"

namespace platform {

namespace {

// How much wider than it was born a particle is at the end of its life.
constexpr float kSwell = 0.5f;

Vec4 ToVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Matches the exact type only, which makes the static_cast valid; nullptr lets Collect try the
// next type.
template <class T>
const T* As(const Renderer* r) {
  return r->Type() == &ComponentTypeOf<T>() ? static_cast<const T*>(r) : nullptr;
}

// The ribbon's sideways direction at each point, scaled so that the edges keep the width at bends.
void Ribbon(const std::vector<Vec3>& pts, const Vec3& eye, bool flat, float width, const Vec4& color,
            std::vector<ColorVertex>& out) {
  const size_t n = pts.size();
  std::vector<Vec3> left(n), right(n);
  for (size_t i = 0; i < n; ++i) {
    // At either end the index falls back to i itself, so the missing neighbour gives a zero vector
    // and the other segment alone sets the direction.
    const Vec3 prev = math::Normalized(pts[i] - pts[i > 0 ? i - 1 : i]);
    const Vec3 next = math::Normalized(pts[i + 1 < n ? i + 1 : i] - pts[i]);
    Vec3 tangent = math::Normalized(prev + next);
    // A line that doubles straight back makes prev and next cancel out; the outgoing direction
    // then stands in.
    if (tangent == Vec3(0.f)) tangent = next != Vec3(0.f) ? next : prev;
    const Vec3 ref = flat ? Vec3(0, 1, 0) : math::Normalized(eye - pts[i]);
    Vec3 side = math::Normalized(glm::cross(ref, tangent));
    // The cross product vanishes when the line runs along `ref`, such as a flat ribbon going
    // straight up; any fixed side avoids a zero width.
    if (side == Vec3(0.f)) side = Vec3(1, 0, 0);
    const Vec3 seg = next != Vec3(0.f) ? next : prev;
    // Tangent and segment differ by half the bend: a 90 degree turn gives 1 / 0.707, about 1.41
    // times the width. The 0.4 floor caps sharp corners at 2.5 times.
    const float miter = 1.f / std::max(glm::dot(tangent, seg), 0.4f);
    const Vec3 lift = flat ? Vec3(0, 0.02f, 0) : Vec3(0.f);
    left[i] = pts[i] + lift - side * (width * 0.5f * miter);
    right[i] = pts[i] + lift + side * (width * 0.5f * miter);
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    if (pts[i] == pts[i + 1]) continue;
    for (const Vec3& p : {left[i], right[i], left[i + 1], right[i], right[i + 1], left[i + 1]})
      out.push_back({p, color});
  }
}

}  // namespace

void SceneDraw::AddMesh(MeshKind kind, const Mat4& model, const Color& color, const Color& emission, float grid) {
  const bool transparent = color.a < 0.999f;
  const bool mirrored = glm::determinant(glm::mat3(model)) < 0.f;
  // Four slots per kind: a transparent, mirrored Sphere (kind 1) lands in 1 * 4 + 2 + 1 = 7. A new
  // MeshKind needs kKinds raised, or the index runs past the array.
  const size_t slot = static_cast<size_t>(kind) * 4 + (transparent ? 2 : 0) + (mirrored ? 1 : 0);
  MeshBatch& b = slots_[slot];
  b.mesh = kind;
  b.transparent = transparent;
  b.mirrored = mirrored;
  b.instances.push_back({model, ToVec4(color), Vec4(emission.r, emission.g, emission.b, grid)});
}

void SceneDraw::AddLine(const LineRenderer& line) {
  std::vector<Vec3> pts = line.WorldPositions();
  // Two points are not closed, since that would only retrace the same segment.
  if (line.loop && pts.size() > 2) pts.push_back(pts.front());
  if (pts.size() < 2 || line.width <= 0.f) return;
  Ribbon(pts, eye, line.alignment == LineAlignment::Ground, line.width, ToVec4(line.BaseColor()), lines);
}

void SceneDraw::AddParticles(const Vec3& right, const Vec3& up) {
  AnimationModule* anim = AnimationModule::Get();
  if (!anim) return;
  for (ParticleSystem* ps : anim->particles) {
    if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
    for (const Particle& p : ps->Particles()) {
      // Full colour for most of the life, then a fade over the last 40%.
      const float left = p.lifetime > 0 ? (p.lifetime - p.age) / (0.4f * p.lifetime) : 0.f;
      Vec4 c = ToVec4(p.color);
      // With lifetime 2 and age 1.6, `left` is 0.4 / 0.8, so alpha halves; before age 1.2 it
      // exceeds 1 and the clamp keeps full alpha.
      c.w *= math::Clamp01(left);
      if (c.w <= 0.f) continue;
      // Puffs spread as they age, so smoke billows and a flash blooms rather than sitting still.
      const float grown = p.size * 0.5f * (1.f + kSwell * math::Clamp01(p.lifetime > 0 ? p.age / p.lifetime : 1.f));
      const Vec3 r = right * grown, u = up * grown;
      for (const Vec2& k : {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, -1), Vec2(1, 1), Vec2(-1, 1)})
        particles.push_back({p.position + r * k.x + u * k.y, c, k});
    }
  }
}

void SceneDraw::Collect(const Camera& cam) {
  view = cam.ViewMatrix();
  projection = cam.ProjectionMatrix();
  const Transform* ct = cam.transform();
  eye = ct->Position();
  background = cam.backgroundColor;
  // Back to the defaults, so a light removed since the last frame leaves nothing behind.
  light = {};
  RenderModule* module = RenderModule::Get();
  if (const Light* l = module ? module->MainLight() : nullptr) {
    light.direction = math::Normalized(l->transform()->Forward());
    light.color = Vec3(l->color.r, l->color.g, l->color.b) * l->intensity;
    light.ambient = {l->ambient.r, l->ambient.g, l->ambient.b};
  }
  for (auto& s : slots_) s.instances.clear();
  lines.clear();
  particles.clear();
  culled = 0;
  if (module) {
    for (const Renderer* r : module->renderers) {
      if (!r->isActiveAndEnabled()) continue;
      if (!cam.IsVisible(r->WorldBounds())) {
        ++culled;
        continue;
      }
      if (const auto* m = As<MeshRenderer>(r)) {
        AddMesh(m->mesh, m->transform()->LocalToWorld(), m->BaseColor(), m->EmissionColor(), 0.f);
      } else if (const auto* g = As<Ground>(r)) {
        // The plane mesh is 10 m across.
        const float s = g->extent / 5.f;
        // The scale is on the right, so it applies in the plane's local space before the object's
        // transform: extent 200 gives s = 40, and 10 m becomes 400 m, 200 each way.
        AddMesh(MeshKind::Plane, g->transform()->LocalToWorld() * glm::scale(Mat4(1.f), Vec3(s, 1.f, s)),
                g->BaseColor(), g->EmissionColor(), std::max(g->cellSize, 0.f));
      } else if (const auto* l = As<LineRenderer>(r)) {
        AddLine(*l);
      }
    }
  }
  // Blended meshes far to near.
  for (auto& s : slots_)
    if (s.transparent && s.instances.size() > 1)
      std::sort(s.instances.begin(), s.instances.end(), [&](const MeshInstance& a, const MeshInstance& b) {
        // Column 3 of the matrix is the instance's origin; squared distances order the same
        // without a root.
        return math::SqrDistance(Vec3(a.model[3]), eye) > math::SqrDistance(Vec3(b.model[3]), eye);
      });
  AddParticles(ct->Right(), ct->Up());
}

std::vector<const MeshBatch*> SceneDraw::Batches() const {
  std::vector<const MeshBatch*> out;
  for (int transparent = 0; transparent < 2; ++transparent)
    for (const auto& s : slots_)
      if (!s.instances.empty() && s.transparent == (transparent == 1)) out.push_back(&s);
  return out;
}

// Counts mesh instances only; lines and particles are not included.
size_t SceneDraw::InstanceCount() const {
  size_t n = 0;
  for (const auto& s : slots_) n += s.instances.size();
  return n;
}

}  // namespace platform
