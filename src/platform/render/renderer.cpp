/*
 * Holds the state of what can be drawn and answers questions about its colours, bounds and
 * visibility; it issues no draw calls itself. Renderers and lights put themselves into the
 * RenderModule's registries when attached, and the scene collection later walks those lists. A
 * colour lookup on a renderer tries its own overrides, then the shared material, then the plain
 * field. World bounds are a subclass's LocalBounds passed through the object's matrix, so
 * LocalBounds must answer in local space.
 */
#include "platform/render/renderer.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/render/screen.h"
#include "platform/render/window.h"

namespace platform {

CONVOY_ASSET(Material);
CONVOY_COMPONENT(MeshRenderer);
CONVOY_COMPONENT(Ground);
CONVOY_COMPONENT(LineRenderer);
CONVOY_COMPONENT(Light);
CONVOY_WORLD_MODULE(500, "render", { return std::make_unique<RenderModule>(engine); });

namespace {

// Both spellings name one property, so an override set under either is found under the other.
bool IsEmission(const std::string& name) { return name == "_EmissionColor" || name == "_Emission"; }

// A JSON object of named colours.
struct ColorTable {
  static void Read(const json& j, std::vector<std::pair<std::string, Color>>& out, LoadContext& ctx) {
    if (!j.is_object()) {
      ctx.Error("expected an object of named colours, found " + JsonTypeName(j));
      return;
    }
    // Cleared only after the type check, so a value of the wrong type leaves the previous colours
    // in place.
    out.clear();
    for (auto it = j.begin(); it != j.end(); ++it) {
      PathScope s(ctx, it.key());
      Color c;
      FieldCodec<Color>::Read(it.value(), c, ctx);
      out.emplace_back(it.key(), c);
    }
  }
};

Color* FindColor(std::vector<std::pair<std::string, Color>>& list, const std::string& name) {
  for (auto& [n, c] : list)
    if (n == name || (IsEmission(n) && IsEmission(name))) return &c;
  return nullptr;
}

}  // namespace

// Must stand before Material::Fields, which registers `colors`: a specialization has to be
// declared before the first use that would instantiate it.
template <>
struct FieldCodec<std::vector<std::pair<std::string, Color>>> : ColorTable {};

// ---- Material -----------------------------------------------------------------------------------

void Material::Fields(FieldTable& t) {
  t.Add("color", &Material::color).Add("emission", &Material::emission).Add("colors", &Material::colors);
}

// The base and emission names go to their own fields, so `colors` gains only other names here.
void Material::SetColor(const std::string& name, const Color& c) {
  if (name == "_Color") {
    color = c;
  } else if (IsEmission(name)) {
    emission = c;
  } else if (Color* existing = FindColor(colors, name)) {
    *existing = c;
  } else {
    colors.emplace_back(name, c);
  }
}

Color Material::GetColor(const std::string& name) const {
  if (name == "_Color") return color;
  if (IsEmission(name)) return emission;
  for (const auto& [n, c] : colors)
    if (n == name) return c;
  return Color::Black();
}

bool Material::HasColor(const std::string& name) const {
  if (name == "_Color" || IsEmission(name)) return true;
  return std::any_of(colors.begin(), colors.end(), [&](auto& p) { return p.first == name; });
}

// ---- Renderer -----------------------------------------------------------------------------------

void Renderer::Fields(FieldTable& t) { t.Add("material", &Renderer::sharedMaterial).Add("color", &Renderer::color); }

// Without a render module in the running world the link stays unjoined, and the renderer is absent
// from the list that is drawn.
void Renderer::OnAttach() {
  if (RenderModule* m = RenderModule::Get()) link_.Join(&m->renderers, this);
}

void Renderer::SetColor(const std::string& name, const Color& c) {
  if (Color* existing = FindColor(overrides_, name))
    *existing = c;
  else
    overrides_.emplace_back(name, c);
}

Color Renderer::GetColor(const std::string& name) const {
  for (const auto& [n, c] : overrides_)
    if (n == name || (IsEmission(n) && IsEmission(name))) return c;
  // A material hides `color` entirely: even a name it lacks gives the material's black, not this
  // renderer's field.
  if (sharedMaterial) return sharedMaterial->GetColor(name);
  return name == "_Color" ? color : Color::Black();
}

Bounds Renderer::WorldBounds() const { return LocalBounds().Transformed(transform()->LocalToWorld()); }

bool Renderer::isVisible() const {
  if (!isActiveAndEnabled()) return false;
  const Bounds b = WorldBounds();
  for (Camera* c : Camera::allCameras())
    if (c->IsVisible(b)) return true;
  return false;
}

void MeshRenderer::Fields(FieldTable& t) {
  Renderer::Fields(t);
  t.Add("mesh", &MeshRenderer::mesh);
}

// Centre and half extents, which must match BuildMesh or culling goes wrong: the capsule's rings
// have radius 0.5 and are lifted by 0.5, so it reaches y = 1.
Bounds MeshRenderer::LocalBounds() const {
  switch (mesh) {
    case MeshKind::Box:
    case MeshKind::Sphere: return {Vec3(0.f), Vec3(0.5f)};
    case MeshKind::Cylinder:
    case MeshKind::Capsule: return {Vec3(0.f), Vec3(0.5f, 1.f, 0.5f)};
    case MeshKind::Plane: return {Vec3(0.f), Vec3(5.f, 0.f, 5.f)};
    case MeshKind::Quad: return {Vec3(0.f), Vec3(0.5f, 0.5f, 0.f)};
  }
  return {};
}

// ---- Ground, lines, light -----------------------------------------------------------------------

void Ground::Fields(FieldTable& t) {
  Renderer::Fields(t);
  t.Add("cellSize", &Ground::cellSize).Add("extent", &Ground::extent);
}

Bounds Ground::LocalBounds() const { return {Vec3(0.f), Vec3(extent, 0.f, extent)}; }

void LineRenderer::Fields(FieldTable& t) {
  Renderer::Fields(t);
  t.Add("positions", &LineRenderer::positions)
      .Add("width", &LineRenderer::width)
      .Add("loop", &LineRenderer::loop)
      .Add("useWorldSpace", &LineRenderer::useWorldSpace)
      .Add("alignment", &LineRenderer::alignment);
}

void LineRenderer::SetPosition(int index, const Vec3& p) {
  if (index >= 0 && index < positionCount()) positions[static_cast<size_t>(index)] = p;
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
  if (useWorldSpace) return positions;
  std::vector<Vec3> out;
  out.reserve(positions.size());
  for (const Vec3& p : positions) out.push_back(transform()->TransformPoint(p));
  return out;
}

Bounds LineRenderer::LocalBounds() const {
  if (positions.empty()) return {};
  // WorldBounds applies LocalToWorld to the result, so world-space points are first taken back to
  // local space; otherwise the object's transform would count twice.
  const Mat4 to_local = useWorldSpace ? transform()->WorldToLocal() : Mat4(1.f);
  Vec3 lo(INFINITY), hi(-INFINITY);
  for (const Vec3& p : positions) {
    const Vec3 q = Vec3(to_local * Vec4(p, 1.f));
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  const Bounds b = Bounds::FromMinMax(lo, hi);
  // Two points along z would give a box without thickness; with width 0.5 this makes its x and y
  // extents 0.25.
  return {b.center, b.extents + Vec3(width * 0.5f)};
}

void Light::Fields(FieldTable& t) {
  t.Add("color", &Light::color).Add("intensity", &Light::intensity).Add("ambient", &Light::ambient);
}

void Light::OnAttach() {
  if (RenderModule* m = RenderModule::Get()) link_.Join(&m->lights, this);
}

// ---- RenderModule --------------------------------------------------------------------------------

RenderModule::RenderModule(Engine& engine) {
  Screen::SetSize(engine.config().width, engine.config().height);
  // Headless runs draw nothing and open nothing.
  if (!engine.headless()) window_ = Window::Open(engine);
}

// Defined here, where Window is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
RenderModule::~RenderModule() = default;

RenderModule* RenderModule::Get() { return CurrentModule<RenderModule>(); }

Light* RenderModule::MainLight() const {
  // Lights stand in joining order, so the earliest joined of the active ones wins.
  for (Light* l : lights)
    if (l->isActiveAndEnabled()) return l;
  return nullptr;
}

}  // namespace platform
