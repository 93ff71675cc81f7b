// What is drawn of the scene: primitive meshes with colours, lines (the track), a ground, lit by one
// directional light. A renderer keeps its mesh kind and its colours so the drawing pass can batch
// them (one instanced draw per mesh kind, colours per instance); headless it keeps the same state, and
// whether it is in view of a camera is computed from its bounds without drawing.
//
// Colours: a renderer uses its shared `material` (a data asset several renderers share: changing it
// changes them all) or, without one, its own `color`. SetColor on a renderer changes that renderer
// only. Colour properties are named: "_Color" (the base colour), "_EmissionColor" (also "_Emission",
// the glow), and any other name a material carries.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/registry.h"

namespace platform {

class Engine;
class RenderModule;

// {"$type": "Material", "color": "#808080", "emission": [0, 0, 0], "colors": {"_Rim": "#FFFFFF"}}
class Material : public DataAsset {
 public:
  static void Fields(FieldTable& t);

  Color color = Color::White();
  Color emission = Color::Black();
  std::vector<std::pair<std::string, Color>> colors;  // further named colours

  void SetColor(const std::string& name, const Color& c);
  // Black for a name it does not have.
  Color GetColor(const std::string& name) const;
  bool HasColor(const std::string& name) const;
};

enum class MeshKind { Box, Sphere, Cylinder, Capsule, Plane, Quad };

class Renderer : public Component {
 public:
  static void Fields(FieldTable& t);

  Material* sharedMaterial = nullptr;
  Color color = Color::White();

  // This renderer's own colour for a property; other renderers of the material keep theirs.
  void SetColor(const std::string& name, const Color& c);
  // Its own colour, else the material's, else (for "_Color") `color`; black otherwise.
  Color GetColor(const std::string& name) const;
  Color BaseColor() const { return GetColor("_Color"); }
  Color EmissionColor() const { return GetColor("_EmissionColor"); }

  virtual Bounds LocalBounds() const = 0;
  Bounds WorldBounds() const;
  // Enabled, on an active object, and inside the view of at least one enabled camera now.
  bool isVisible() const;

  void OnAttach() override;

 private:
  std::vector<std::pair<std::string, Color>> overrides_;
  RegistryLink<Renderer> link_;
};

// Primitive meshes in their local units: a 1 m box, a 1 m sphere, a cylinder and a capsule 1 m across
// and 2 m tall, a 10 m plane on XZ and a 1 m quad on XY.
class MeshRenderer final : public Renderer {
 public:
  static void Fields(FieldTable& t);
  MeshKind mesh = MeshKind::Box;
  Bounds LocalBounds() const override;
};

// A ground plane with a grid of lines every `cellSize` metres, `extent` metres each way from its
// object, at the object's height. Its colour is the plane's; the lines are a darker shade of it.
//   {"type": "Ground", "color": "#6B8E4E", "cellSize": 2, "extent": 200}
class Ground final : public Renderer {
 public:
  static void Fields(FieldTable& t);
  float cellSize = 2.f;  // 0: no grid
  float extent = 200.f;
  Bounds LocalBounds() const override;
};

enum class LineAlignment { View, Ground };

// A polyline drawn as a ribbon `width` metres wide, facing the camera (View) or lying flat (Ground,
// for a track on the floor). Points are in world space, or in the object's space without
// useWorldSpace. Its colour is the renderer's base colour.
//   {"type": "LineRenderer", "positions": [[0,0,0], [0,0,10]], "width": 0.5, "alignment": "Ground"}
class LineRenderer final : public Renderer {
 public:
  static void Fields(FieldTable& t);
  std::vector<Vec3> positions;
  float width = 0.2f;
  bool loop = false;
  bool useWorldSpace = true;
  LineAlignment alignment = LineAlignment::View;

  int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPositions(std::vector<Vec3> points) { positions = std::move(points); }
  void SetPosition(int index, const Vec3& p);
  // The points in world space.
  std::vector<Vec3> WorldPositions() const;
  Bounds LocalBounds() const override;
};

// The directional light: it shines along its object's forward axis. Without one the scene has a
// default light from above; the first enabled light wins.
//   {"type": "Light", "color": "#FFF4E0", "intensity": 1, "ambient": "#5A6070"}
class Light final : public Component {
 public:
  static void Fields(FieldTable& t);
  Color color = Color::White();
  float intensity = 1.f;
  Color ambient{0.38f, 0.4f, 0.45f, 1.f};
  void OnAttach() override;

 private:
  RegistryLink<Light> link_;
};

class Window;

class RenderModule final : public WorldModule {
 public:
  explicit RenderModule(Engine& engine);
  ~RenderModule() override;
  static RenderModule* Get();

  // The first enabled light on an active object, or nullptr.
  Light* MainLight() const;
  // The game's window, or nullptr headless.
  Window* window() const { return window_.get(); }

  Registry<Renderer> renderers;
  Registry<Light> lights;

 private:
  std::unique_ptr<Window> window_;
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::MeshKind, "Box", "Sphere", "Cylinder", "Capsule", "Plane", "Quad");
CONVOY_ENUM_NAMES(platform::LineAlignment, "View", "Ground");
