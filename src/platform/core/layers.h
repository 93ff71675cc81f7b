// The 32 named layers of scene objects and which of them collide. Names and the collision matrix come
// from the asset "Settings/Layers" when it exists:
// {"$type": "LayerSettings", "names": ["Default", ...], "ignoreCollisions": [["Unit", "Bullet"], ...]}.
// Every pair of layers collides unless "ignoreCollisions" lists it (a layer may be paired with itself).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/fields.h"

namespace platform {

class LayerSettings : public DataAsset {
 public:
  std::vector<std::string> names;
  // Pairs of layer names whose objects do not collide.
  std::vector<std::vector<std::string>> ignoreCollisions;
  static void Fields(class FieldTable& t);
};

namespace layers {
constexpr int kCount = 32;
// Index of a layer name, or -1.
int FromName(const std::string& name);
const std::string& Name(int index);
// Mask of the named layers; unknown names are ignored.
uint32_t Mask(std::initializer_list<const char*> names);
// The settings asset (nullptr when there is none); names are read from it on first use.
const LayerSettings* Settings();
// Forgets the loaded names and matrix (after the resource root changes).
void Reset();

// Collision matrix: whether objects on layers a and b collide (and trigger each other).
bool Collide(int a, int b);
// Bits of the layers that `layer` collides with.
uint32_t CollisionMask(int layer);
// Changes the matrix at run time (both directions); it holds until the next Reset().
void SetIgnoreCollision(int a, int b, bool ignore);
// Problems of a settings asset: unknown layer names in "ignoreCollisions", pairs that are not pairs.
std::vector<std::string> Problems(const LayerSettings& s, const std::string& file);
}  // namespace layers

// A set of layers as a tuning field. In data: an integer bit mask, a layer name, or an array of layer
// names ("layerMask": ["PlayerUnit", "EnemyUnit"]). Converts to the plain bit mask the queries take.
struct LayerMask {
  uint32_t value = 0;
  constexpr LayerMask() = default;
  constexpr LayerMask(uint32_t v) : value(v) {}
  constexpr operator uint32_t() const { return value; }
  bool Contains(int layer) const { return layer >= 0 && layer < layers::kCount && (value >> layer) & 1u; }
  static LayerMask Everything() { return LayerMask(0xffffffffu); }
  static LayerMask Of(std::initializer_list<const char*> names) { return LayerMask(layers::Mask(names)); }
};

template <>
struct FieldCodec<LayerMask> {
  static void Read(const json& j, LayerMask& out, LoadContext& ctx);
};

}  // namespace platform
