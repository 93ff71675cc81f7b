// Components: behaviour attached to a scene object, driven by the world's lifecycle callbacks.
#pragma once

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
  Transform* transform() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool IsAwake() const { return awake_; }
  const ComponentType* Type() const { return type_; }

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
  const ComponentType* type_ = nullptr;
  bool enabled_ = true;
  bool awake_ = false;
  bool started_ = false;
  bool on_enable_called_ = false;  // between OnEnable and OnDisable
  uint8_t hooks_ = 0;
  int32_t list_slot_[3] = {-1, -1, -1};
  bool start_pending_ = false;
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
// Whether components of a type convert to a class: 1 yes, 0 no, -1 not known yet.
int KnownConversion(const ComponentType* type, const void* key);
void RememberConversion(const ComponentType* type, const void* key, bool converts);
template <class T>
inline constexpr char kConversionKey = 0;
}  // namespace detail

// The component as a T, or null. A component's type says once and for all whether it converts to T,
// so lookups over an object's components do not pay a failing cross cast on every one of them.
template <class T>
T* ComponentAs(Component* c) {
  const ComponentType* type = c->Type();
  if (!type) return dynamic_cast<T*>(c);
  const int known = detail::KnownConversion(type, &detail::kConversionKey<T>);
  if (known == 0) return nullptr;
  T* t = dynamic_cast<T*>(c);
  if (known < 0) detail::RememberConversion(type, &detail::kConversionKey<T>, t != nullptr);
  return t;
}

}  // namespace platform
