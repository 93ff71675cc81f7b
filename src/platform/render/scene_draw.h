// What one frame draws of the scene, seen by a camera, as plain data: the drawing code uploads it,
// and tests and benchmarks read it headless.
//
// Meshes go into one batch per mesh kind (and, apart, the transparent and the mirrored ones), each
// instance carrying its own matrix and colours, so a batch is one instanced draw however many units
// and colours it holds. Renderers outside the camera's view are left out. Lines and particles become
// unlit coloured triangles: line ribbons along their points, particles as quads facing the camera,
// each drawn as a soft round blob (its corners say where in the blob a pixel lies) that swells a little
// and fades out over the end of its life.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/renderer.h"

namespace platform {

class Camera;

struct MeshInstance {
  Mat4 model{1.f};
  Vec4 color{1.f};
  // rgb: the emission colour; w: the ground grid's cell size in metres (0: no grid).
  Vec4 emission{0.f};
};

struct MeshBatch {
  MeshKind mesh = MeshKind::Box;
  bool transparent = false;  // alpha below 1: drawn after the opaque ones, blended, far to near
  bool mirrored = false;     // a negative scale turns its triangles inside out
  std::vector<MeshInstance> instances;
};

struct ColorVertex {
  Vec3 position{0.f};
  Vec4 color{1.f};
};

// A corner of a particle's quad: `corner` runs from -1 to 1 across it, so the blob's edge is at length 1.
struct ParticleVertex {
  Vec3 position{0.f};
  Vec4 color{1.f};
  Vec2 corner{0.f};
};

struct SceneLight {
  Vec3 direction = Vec3(0.35f, -0.85f, 0.4f);  // the way the light travels (unit length)
  Vec3 color{1.f};                             // times the intensity
  Vec3 ambient{0.38f, 0.4f, 0.45f};
};

struct SceneDraw {
  Mat4 view{1.f}, projection{1.f};
  Vec3 eye{0.f};
  Color background = Color::Black();
  SceneLight light;
  std::vector<ColorVertex> lines;      // triangles, opaque
  std::vector<ParticleVertex> particles;  // triangles, blended
  size_t culled = 0;                   // renderers out of view

  // Gathers what `camera` sees now. Keeps the buffers' capacity from the last frame.
  void Collect(const Camera& camera);
  // The batches that hold instances: opaque ones first, then the transparent ones.
  std::vector<const MeshBatch*> Batches() const;
  size_t InstanceCount() const;

 private:
  void AddMesh(MeshKind kind, const Mat4& model, const Color& color, const Color& emission, float grid);
  void AddLine(const LineRenderer& line);
  void AddParticles(const Vec3& right, const Vec3& up);
  // Scratch batches by kind, transparency and mirroring.
  static constexpr size_t kKinds = 6;
  std::array<MeshBatch, kKinds * 4> slots_;
};

}  // namespace platform
