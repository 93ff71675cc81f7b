// Registry of component and data-asset types: a factory, the per-frame hooks a type overrides, and its
// field table. Types register from a static initialiser with CONVOY_COMPONENT / CONVOY_ASSET.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace platform {

class DataAsset;

struct ComponentType {
  std::string name;
  std::type_index index = typeid(void);
  Component* (*create)() = nullptr;
  uint8_t hooks = 0;
  FieldTable fields;
  bool (*is_instance)(const Object*) = nullptr;
  // Classes (by their conversion key) that this type does or does not convert to, learnt on first
  // use by GetComponent and friends.
  mutable std::vector<std::pair<const void*, detail::Conversion>> converts;
};

struct AssetType {
  std::string name;
  std::type_index index = typeid(void);
  DataAsset* (*create)() = nullptr;
  FieldTable fields;
};

class TypeRegistry {
 public:
  static TypeRegistry& Get();
  const ComponentType* FindComponent(const std::string& name) const;
  const ComponentType* FindComponent(std::type_index t) const;
  const AssetType* FindAsset(const std::string& name) const;
  const AssetType* FindAsset(std::type_index t) const;
  void Add(ComponentType* t);
  void Add(AssetType* t);
  const std::map<std::string, ComponentType*>& Components() const { return components_; }
  const std::map<std::string, AssetType*>& Assets() const { return assets_; }

 private:
  std::map<std::string, ComponentType*> components_;
  std::map<std::type_index, ComponentType*> components_by_index_;
  std::map<std::string, AssetType*> assets_;
  std::map<std::type_index, AssetType*> assets_by_index_;
};

namespace detail {
template <class T, class = void>
struct HasFields : std::false_type {};
template <class T>
struct HasFields<T, std::void_t<decltype(T::Fields(std::declval<FieldTable&>()))>> : std::true_type {};

template <class T>
constexpr uint8_t HooksOf() {
  uint8_t h = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) h |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) h |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) h |= kHookLateUpdate;
  return h;
}
}  // namespace detail

// The type record of a class, made on first use. Registering it gives it its template name.
template <class T>
ComponentType& ComponentTypeOf() {
  static ComponentType* type = [] {
    auto* t = new ComponentType();
    t->name = typeid(T).name();
    t->index = typeid(T);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      t->create = []() -> Component* { return new T(); };
    t->hooks = detail::HooksOf<T>();
    if constexpr (detail::HasFields<T>::value) T::Fields(t->fields);
    t->is_instance = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
    return t;
  }();
  return *type;
}

template <class T>
AssetType& AssetTypeOf() {
  static AssetType* type = [] {
    auto* t = new AssetType();
    t->name = typeid(T).name();
    t->index = typeid(T);
    if constexpr (!std::is_abstract_v<T>) t->create = []() -> DataAsset* { return new T(); };
    if constexpr (detail::HasFields<T>::value) T::Fields(t->fields);
    return t;
  }();
  return *type;
}

template <class T>
const ComponentType& RegisterComponentType(const char* name) {
  ComponentType& t = ComponentTypeOf<T>();
  t.name = name;
  TypeRegistry::Get().Add(&t);
  return t;
}

template <class T>
const AssetType& RegisterAssetType(const char* name) {
  AssetType& t = AssetTypeOf<T>();
  t.name = name;
  TypeRegistry::Get().Add(&t);
  return t;
}

}  // namespace platform

#define CONVOY_CONCAT_INNER(a, b) a##b
#define CONVOY_CONCAT(a, b) CONVOY_CONCAT_INNER(a, b)
// Registers a component class under its own name, for templates and lookups.
#define CONVOY_COMPONENT(T)                                                              \
  [[maybe_unused]] static const ::platform::ComponentType& CONVOY_CONCAT(convoy_reg_, \
                                                                          __COUNTER__) = \
      ::platform::RegisterComponentType<T>(#T)
// Registers a data-asset class under its own name ("$type" in data files).
#define CONVOY_ASSET(T)                                                                                  \
  [[maybe_unused]] static const ::platform::AssetType& CONVOY_CONCAT(convoy_reg_, __COUNTER__) = \
      ::platform::RegisterAssetType<T>(#T)
