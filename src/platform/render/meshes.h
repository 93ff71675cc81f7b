// The primitive meshes, built once as vertex and index lists in the renderers' local units (see
// MeshRenderer): triangles wound counter-clockwise seen from outside, by the right-hand rule.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/renderer.h"

namespace platform {

struct MeshVertex {
  Vec3 position{0.f};
  Vec3 normal{0.f, 1.f, 0.f};
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;  // three per triangle
};

MeshData BuildMesh(MeshKind kind);

// Meshes that are open surfaces, drawn from both sides.
inline bool IsTwoSided(MeshKind kind) { return kind == MeshKind::Plane || kind == MeshKind::Quad; }

}  // namespace platform
