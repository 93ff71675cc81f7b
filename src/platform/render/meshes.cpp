#include "platform/render/meshes.h"

#include <cmath>

namespace platform {

namespace {

constexpr float kPi = 3.14159265f;

struct Builder {
  MeshData m;
  uint16_t Add(const Vec3& p, const Vec3& n) {
    m.vertices.push_back({p, n});
    return static_cast<uint16_t>(m.vertices.size() - 1);
  }
  // Winds the triangle so that it faces along its vertices' normals.
  void Tri(uint16_t a, uint16_t b, uint16_t c) {
    const auto& v = m.vertices;
    const Vec3 face = glm::cross(v[b].position - v[a].position, v[c].position - v[a].position);
    if (glm::dot(face, v[a].normal + v[b].normal + v[c].normal) < 0.f) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Tri(a, b, c);
    Tri(a, c, d);
  }
  // A flat face of size 2|u| x 2|v| around `centre`.
  void Face(const Vec3& centre, const Vec3& n, const Vec3& u, const Vec3& v) {
    Quad(Add(centre - u - v, n), Add(centre + u - v, n), Add(centre + u + v, n), Add(centre - u + v, n));
  }
  // Joins consecutive rings of `slices + 1` vertices each into bands.
  void Bands(uint16_t first, int rings, int slices) {
    const int stride = slices + 1;
    for (int r = 0; r + 1 < rings; ++r)
      for (int s = 0; s < slices; ++s) {
        const auto i = static_cast<uint16_t>(first + r * stride + s);
        const auto j = static_cast<uint16_t>(i + stride);
        Quad(i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(j + 1), j);
      }
  }
  // One ring of a sphere of radius 0.5 at polar angle `theta`, lifted by `dy`.
  void Ring(float theta, float dy, int slices) {
    for (int s = 0; s <= slices; ++s) {
      const float phi = 2.f * kPi * static_cast<float>(s) / static_cast<float>(slices);
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      Add(n * 0.5f + Vec3(0, dy, 0), n);
    }
  }
  // A disc of radius 0.5 at height y facing up (n.y > 0) or down.
  void Disc(float y, float ny, int slices) {
    const Vec3 n(0, ny, 0);
    const uint16_t centre = Add({0, y, 0}, n);
    for (int s = 0; s <= slices; ++s) {
      const float phi = 2.f * kPi * static_cast<float>(s) / static_cast<float>(slices);
      Add({0.5f * std::cos(phi), y, 0.5f * std::sin(phi)}, n);
    }
    for (int s = 0; s < slices; ++s)
      Tri(centre, static_cast<uint16_t>(centre + 1 + s), static_cast<uint16_t>(centre + 2 + s));
  }
};

constexpr int kSlices = 16;
constexpr int kStacks = 12;

}  // namespace

MeshData BuildMesh(MeshKind kind) {
  Builder b;
  switch (kind) {
    case MeshKind::Box: {
      const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      for (int i = 0; i < 3; ++i)
        for (float sign : {1.f, -1.f}) {
          const Vec3 n = axes[i] * sign;
          b.Face(n * 0.5f, n, axes[(i + 1) % 3] * 0.5f, axes[(i + 2) % 3] * 0.5f);
        }
      break;
    }
    case MeshKind::Sphere: {
      for (int r = 0; r <= kStacks; ++r) b.Ring(kPi * static_cast<float>(r) / kStacks, 0.f, kSlices);
      b.Bands(0, kStacks + 1, kSlices);
      break;
    }
    case MeshKind::Capsule: {
      // Two half spheres 1 m apart; the band between them is the straight part.
      for (int r = 0; r <= kStacks / 2; ++r) b.Ring(kPi * static_cast<float>(r) / kStacks, 0.5f, kSlices);
      for (int r = kStacks / 2; r <= kStacks; ++r) b.Ring(kPi * static_cast<float>(r) / kStacks, -0.5f, kSlices);
      b.Bands(0, kStacks + 2, kSlices);
      break;
    }
    case MeshKind::Cylinder: {
      for (float y : {1.f, -1.f}) b.Ring(kPi * 0.5f, y, kSlices);
      b.Bands(0, 2, kSlices);
      b.Disc(1.f, 1.f, kSlices);
      b.Disc(-1.f, -1.f, kSlices);
      break;
    }
    case MeshKind::Plane: b.Face({0, 0, 0}, {0, 1, 0}, {5, 0, 0}, {0, 0, 5}); break;
    case MeshKind::Quad: b.Face({0, 0, 0}, {0, 0, -1}, {0.5f, 0, 0}, {0, 0.5f, 0}); break;
  }
  return std::move(b.m);
}

}  // namespace platform
