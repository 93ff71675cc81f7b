// The 32 named layers of scene objects. Names come from the asset "Settings/Layers" when it exists:
// {"$type": "LayerSettings", "names": ["Default", ...], "ignoreCollisions": [["Unit", "Bullet"], ...]}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/asset.h"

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
// Forgets the loaded names (after the resource root changes).
void Reset();
}  // namespace layers

}  // namespace platform
