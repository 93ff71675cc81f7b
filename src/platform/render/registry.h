// The lists engine modules keep of the components they serve, and the link a component holds to
// stay in one for as long as it lives.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/object.h"
#include "platform/core/types.h"
#include "platform/core/world.h"

namespace platform {

// The running world's module of type M, or nullptr.
template <class M>
M* CurrentModule() {
  World* w = World::CurrentOrNull();
  return w ? w->FindModule<M>() : nullptr;
}

// The component of exactly type T on an object: a pointer compare per component instead of a cast,
// for the final engine types that layout and hit-testing look up on every object.
template <class T>
T* FindExact(const GameObject* go) {
  static_assert(std::is_final_v<T>);
  const ComponentType* want = &ComponentTypeOf<T>();
  for (const auto& c : go->Components())
    if (c->Type() == want && !c->IsDestroying()) return static_cast<T*>(c.get());
  return nullptr;
}

template <class T>
class Registry {
 public:
  void Add(T* item) {
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) items_.push_back(item);
  }
  void Remove(T* item) { std::erase(items_, item); }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  // Weak handles to every item, to walk safely while callbacks add, remove or destroy items.
  std::vector<Ref<T>> Snapshot() const { return {items_.begin(), items_.end()}; }

 private:
  std::vector<T*> items_;
};

// A member of a component: keeps the component in a registry from Join until Leave or destruction.
template <class T>
class RegistryLink {
 public:
  RegistryLink() = default;
  RegistryLink(const RegistryLink&) = delete;
  RegistryLink& operator=(const RegistryLink&) = delete;
  ~RegistryLink() { Leave(); }
  void Join(Registry<T>* registry, T* self) {
    if (registry_ || !registry) return;
    registry_ = registry;
    self_ = self;
    registry->Add(self);
  }
  void Leave() {
    if (registry_) registry_->Remove(self_);
    registry_ = nullptr;
  }
  bool joined() const { return registry_ != nullptr; }

 private:
  Registry<T>* registry_ = nullptr;
  T* self_ = nullptr;
};

}  // namespace platform
