// Scene objects: a name, an active flag, a layer, a transform and components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/transform.h"
#include "platform/core/types.h"

namespace platform {

class Scene;

class GameObject final : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  // Creates an object in the active scene (or under `parent`). Its components wake as they are added.
  static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  Transform* transform() { return transform_; }
  const Transform* transform() const { return transform_; }
  int layer() const { return layer_; }
  void SetLayer(int layer);
  // Counts the layer changes of every object (physics refiles colliders when it moves on).
  static uint64_t LayerChanges() { return layer_changes_; }
  Scene* scene() const;

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  // Full path from the scene root, "MainCanvas/StartPopup/Body".
  std::string Path() const;

  // Components.
  template <class T>
  T* AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(AddComponent(ComponentTypeOf<T>(), new T()));
  }
  Component* AddComponent(const ComponentType& type, Component* instance);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = ComponentAs<T>(c.get()); t && !c->IsDestroying()) return t;
    return nullptr;
  }
  template <class T>
  bool TryGetComponent(T*& out) const {
    out = GetComponent<T>();
    return out != nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = ComponentAs<T>(c.get()); t && !c->IsDestroying()) out.push_back(t);
    return out;
  }
  // This object, then its children depth-first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !active_in_hierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* c : transform_->Children())
      if (auto* t = c->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  // List may be a PooledVector where this runs during play.
  template <class T, class List = std::vector<T*>>
  List GetComponentsInChildren(bool includeInactive = false) const {
    List out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  // This object or its nearest ancestor.
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->Parent())
      if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  const PooledVector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Construction inside a template instantiate: components attach without waking until the tree is done.
  bool IsBuilding() const { return building_; }

 private:
  friend class World;
  friend class Transform;
  friend class TemplateBuilder;
  friend class SceneManager;
  template <class T, class List>
  void CollectInChildren(List& out, bool includeInactive) const {
    if (!includeInactive && !active_in_hierarchy_) return;
    for (auto& c : components_)
      if (auto* t = ComponentAs<T>(c.get()); t && !c->IsDestroying()) out.push_back(t);
    for (Transform* c : transform_->Children()) c->gameObject()->CollectInChildren<T>(out, includeInactive);
  }
  void UpdateActiveInHierarchy(bool parentActive);

  std::string name_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool building_ = false;
  int layer_ = 0;
  static inline uint64_t layer_changes_ = 0;
  Transform* transform_ = nullptr;
  PooledVector<std::unique_ptr<Component>> components_;
  Scene* scene_ = nullptr;  // roots only; children ask their root
  size_t world_index_ = 0;
};

// Marks a root object (and its subtree) to survive scene loads.
void DontDestroyOnLoad(GameObject* go);
// Destroys at the end of the frame: OnDisable (if enabled), then OnDestroy (if awake), then memory.
void Destroy(Object* obj);
void Destroy(Object* obj, float delaySeconds);

}  // namespace platform
