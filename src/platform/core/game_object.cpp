/*
 * Keeps an object's components, active state and layer, and hands registration, activation events
 * and destruction to the current World. The constructor makes the Transform, which stays first in
 * components_ and links the object to its parents: scene, path and active state are all found by
 * walking it. AddComponent wires a component to its owner before any of its hooks run.
 */
#include "platform/core/game_object.h"

#include "platform/core/scene.h"
#include "platform/core/world.h"

namespace platform {

void GameObject::SetLayer(int layer) {
  if (layer == layer_) return;
  layer_ = layer;
  ++layer_changes_;
}

// The transform is wired by hand rather than through AddComponent, so neither OnAttach nor
// World::ComponentAdded runs for it here.
GameObject::GameObject(std::string name) : name_(std::move(name)) {
  auto t = std::make_unique<Transform>();
  t->owner_ = this;
  t->transform_ = t.get();
  t->type_ = &ComponentTypeOf<Transform>();
  t->exact_type_ = true;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  // Components first (they may look at the transform while they die), the transform last.
  while (components_.size() > 1) components_.pop_back();
  components_.clear();
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
  return World::Current().CreateObject(std::move(name), parent, false);
}

Scene* GameObject::scene() const {
  const Transform* t = transform_;
  while (t->Parent()) t = t->Parent();
  return t->gameObject()->scene_;
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  const Transform* p = transform_->Parent();
  // A root has no parent to hold it back, so its own flag alone decides.
  UpdateActiveInHierarchy(p ? p->gameObject()->activeInHierarchy() : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  const bool now = parentActive && active_self_;
  if (now != active_in_hierarchy_) {
    active_in_hierarchy_ = now;
    if (!building_ && !destroying_) {
      if (now)
        World::Current().ObjectActivated(this);
      else
        World::Current().ObjectDeactivated(this);
    }
  }
  // Children are visited even if this object did not change (a child's own flag may differ).
  const PooledVector<Transform*> children = transform_->Children();
  for (Transform* c : children) {
    GameObject* g = c->gameObject();
    const bool child_now = active_in_hierarchy_ && g->active_self_;
    // A child whose stored state is already right is skipped with its whole subtree. Switching off
    // a parent leaves a child with active_self_ false untouched, as it was inactive before.
    if (child_now != g->active_in_hierarchy_) g->UpdateActiveInHierarchy(active_in_hierarchy_);
  }
}

std::string GameObject::Path() const {
  std::string p = name_;
  for (const Transform* t = transform_->Parent(); t; t = t->Parent()) p = t->gameObject()->name() + "/" + p;
  return p;
}

Component* GameObject::AddComponent(const ComponentType& type, Component* instance) {
  instance->owner_ = this;
  instance->transform_ = transform_;
  instance->type_ = &type;
  // False when the instance is of a class derived from the registered type.
  instance->exact_type_ = type.index == std::type_index(typeid(*instance));
  instance->hooks_ = type.hooks;
  // Ownership of the raw pointer passes to components_ here.
  components_.emplace_back(instance);
  // A tree being built from a template attaches its parts once it is complete and bound.
  if (!building_) instance->OnAttach();
  World::Current().ComponentAdded(instance);
  return instance;
}

void DontDestroyOnLoad(GameObject* go) {
  if (!go) return;
  // The root is marked, so passing a child keeps its whole tree.
  World::Current().scenes().MakePersistent(go->transform()->Root()->gameObject());
}

void Destroy(Object* obj) { World::Current().Destroy(obj, 0); }
void Destroy(Object* obj, float delay) { World::Current().Destroy(obj, delay); }

}  // namespace platform
