// What is drawn of the scene: primitive meshes with colours. A renderer keeps its mesh kind and its
// colours so the drawing pass can batch them by mesh and colour; headless it keeps the same state, and
// whether it is in view of a camera is computed from its bounds without drawing.
//
// Colours: a renderer uses its shared `material` (a data asset several renderers share: changing it
// changes them all) or, without one, its own `color`. SetColor on a renderer changes that renderer
// only. Colour properties are named: "_Color" (the base colour), "_EmissionColor" (also "_Emission",
// the glow), and any other name a material carries.
#pragma once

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

class RenderModule final : public WorldModule {
 public:
  explicit RenderModule(Engine& engine);
  static RenderModule* Get();
  Registry<Renderer> renderers;
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::MeshKind, "Box", "Sphere", "Cylinder", "Capsule", "Plane", "Quad");
