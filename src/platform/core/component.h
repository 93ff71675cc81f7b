// Components: behaviour attached to a scene object, driven by the world's lifecycle callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/subscription.h"

namespace platform {

class GameObject;
class Transform;
class Collider;
struct ComponentType;

// Which per-frame callbacks a component type overrides; only those are called each frame.
enum HookBits : uint8_t {
  kHookUpdate = 1,
  kHookFixedUpdate = 2,
  kHookLateUpdate = 4,
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return owner_; }
  Transform* transform() const { return transform_; }
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool IsAwake() const { return awake_; }
  const ComponentType* Type() const { return type_; }
  bool HasExactType() const { return exact_type_; }

  // Lifecycle, in the world's order: Awake, OnEnable (inside instantiate or first activation),
  // Start (once, before the first Update or FixedUpdate), then per frame; OnDisable and OnDestroy at the end.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider* /*other*/) {}
  virtual void OnTriggerExit(Collider* /*other*/) {}
  // The pointer was pressed and released on one of this object's colliders.
  virtual void OnTap() {}
  virtual void OnApplicationPause(bool /*paused*/) {}

  // Engine parts (bodies, colliders, clips...) hook in here: called once the component is attached,
  // before any Awake of the tree it belongs to, so they are live from instantiation.
  virtual void OnAttach() {}

  // Subscriptions ended with this component.
  void AddOwned(Subscription s) { owned_.push_back(std::move(s)); }
  void AddUntilDisable(Subscription s) { until_disable_.push_back(std::move(s)); }

 private:
  friend class GameObject;
  friend class World;
  void DisposeOnDisable();
  void DisposeOwned();

  GameObject* owner_ = nullptr;
  Transform* transform_ = nullptr;  // the owner's, kept so that reading it costs no call
  const ComponentType* type_ = nullptr;
  bool enabled_ = true;
  bool awake_ = false;
  bool started_ = false;
  bool on_enable_called_ = false;  // between OnEnable and OnDisable
  uint8_t hooks_ = 0;
  int32_t list_slot_[3] = {-1, -1, -1};
  bool start_pending_ = false;
  bool exact_type_ = false;  // type_ is the object's own class (ComponentAs relies on it)
  std::vector<Subscription> owned_;
  std::vector<Subscription> until_disable_;
};

inline Subscription& Subscription::AddTo(Component* owner) {
  if (owner) owner->AddOwned(*this);
  return *this;
}
inline Subscription& Subscription::UntilDisable(Component* owner) {
  if (owner) owner->AddUntilDisable(*this);
  return *this;
}

namespace detail {
// Whether components of a type convert to a class, and where in the object that class then sits.
struct Conversion {
  bool known = false, converts = false;
  std::ptrdiff_t offset = 0;
};
Conversion KnownConversion(const ComponentType* type, const void* key);
void RememberConversion(const ComponentType* type, const void* key, bool converts, std::ptrdiff_t offset);
template <class T>
inline constexpr char kConversionKey = 0;
}  // namespace detail

// The component as a T, or null. A component's type is its object's own class, so whether it
// converts to T, and where its T part sits, is the same for every component of the type: learnt by
// one cast, then reused, so lookups over an object's components pay no cross cast on each of them.
// Objects live on the main thread only (the mesh build's workers touch geometry, not components),
// so the cache takes no lock.
template <class T>
T* ComponentAs(Component* c) {
  const ComponentType* type = c->Type();
  if (!type || !c->HasExactType()) return dynamic_cast<T*>(c);
  const detail::Conversion known = detail::KnownConversion(type, &detail::kConversionKey<T>);
  if (known.known)
    return known.converts ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + known.offset) : nullptr;
  T* t = dynamic_cast<T*>(c);
  const std::ptrdiff_t offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : 0;
  detail::RememberConversion(type, &detail::kConversionKey<T>, t != nullptr, offset);
  return t;
}

}  // namespace platform
