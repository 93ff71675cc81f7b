#include "platform/core/layers.h"

#include <array>

#include "platform/core/resources.h"
#include "platform/core/types.h"

namespace platform {

void LayerSettings::Fields(FieldTable& t) {
  t.Add("names", &LayerSettings::names);
  t.Add("ignoreCollisions", &LayerSettings::ignoreCollisions);
}
CONVOY_ASSET(LayerSettings);

namespace layers {
namespace {
struct Table {
  bool loaded = false;
  const LayerSettings* settings = nullptr;
  std::array<std::string, kCount> names;
};
Table& T() {
  static Table t;
  if (!t.loaded) {
    t.loaded = true;
    t.names = {};
    t.names[0] = "Default";
    t.names[1] = "TransparentFX";
    t.names[2] = "Ignore Raycast";
    t.names[4] = "Water";
    t.names[5] = "UI";
    if (Resources::Exists("Settings/Layers")) {
      t.settings = Resources::Load<LayerSettings>("Settings/Layers");
      if (t.settings)
        for (size_t i = 0; i < t.settings->names.size() && i < kCount; ++i)
          if (!t.settings->names[i].empty()) t.names[i] = t.settings->names[i];
    }
  }
  return t;
}
}  // namespace

int FromName(const std::string& name) {
  if (name.empty()) return -1;
  const auto& n = T().names;
  for (int i = 0; i < kCount; ++i)
    if (n[static_cast<size_t>(i)] == name) return i;
  return -1;
}

const std::string& Name(int index) {
  static const std::string none;
  if (index < 0 || index >= kCount) return none;
  return T().names[static_cast<size_t>(index)];
}

uint32_t Mask(std::initializer_list<const char*> names) {
  uint32_t m = 0;
  for (const char* n : names)
    if (int i = FromName(n); i >= 0) m |= 1u << i;
  return m;
}

const LayerSettings* Settings() { return T().settings; }

void Reset() { T().loaded = false; }
}  // namespace layers

}  // namespace platform
