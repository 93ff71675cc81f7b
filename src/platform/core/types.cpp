/*
 * Maps names and C++ types to their type records, and remembers per component type which class
 * conversions were already worked out. Registration fills both maps through Add; lookups return
 * null for an unknown key.
 */
#include "platform/core/types.h"

#include "platform/core/transform.h"

namespace platform {

TypeRegistry& TypeRegistry::Get() {
  // Built on first call, so static initialisers in different files can register in whatever order
  // they run, and never deleted, so it outlasts static destructors.
  static TypeRegistry* r = new TypeRegistry();
  return *r;
}

const ComponentType* TypeRegistry::FindComponent(const std::string& name) const {
  auto it = components_.find(name);
  return it == components_.end() ? nullptr : it->second;
}
const ComponentType* TypeRegistry::FindComponent(std::type_index t) const {
  auto it = components_by_index_.find(t);
  return it == components_by_index_.end() ? nullptr : it->second;
}
const AssetType* TypeRegistry::FindAsset(const std::string& name) const {
  auto it = assets_.find(name);
  return it == assets_.end() ? nullptr : it->second;
}
const AssetType* TypeRegistry::FindAsset(std::type_index t) const {
  auto it = assets_by_index_.find(t);
  return it == assets_by_index_.end() ? nullptr : it->second;
}
// The name must be final by now, as it becomes the key; a later record with the same name replaces
// this one in the name map.
void TypeRegistry::Add(ComponentType* t) {
  components_[t->name] = t;
  components_by_index_[t->index] = t;
}
void TypeRegistry::Add(AssetType* t) {
  assets_[t->name] = t;
  assets_by_index_[t->index] = t;
}

CONVOY_COMPONENT(Transform);

namespace detail {

Conversion KnownConversion(const ComponentType* type, const void* key) {
  for (const auto& [k, conversion] : type->converts)
    if (k == key) return conversion;
  return {};
}

// Failed conversions are stored too, so they needn't be tried again. Nothing checks for an
// existing entry, and KnownConversion returns the first match, so a second one for the same key
// would have no effect.
void RememberConversion(const ComponentType* type, const void* key, bool converts, std::ptrdiff_t offset) {
  type->converts.emplace_back(key, Conversion{true, converts, offset});
}

}  // namespace detail

}  // namespace platform
