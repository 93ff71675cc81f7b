// Base of every scene object and component, and the weak handle that is the only safe way to keep one.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/reactive/block_pool.h"

namespace platform {

class Object;

// One slot per live object; a slot's generation changes when its object dies, so stale handles fail.
class ObjectRegistry {
 public:
  struct Slot {
    Object* ptr = nullptr;
    uint32_t gen = 1;
  };

  static ObjectRegistry& Get();

  void Register(Object* obj, uint32_t& index, uint32_t& gen);
  void Unregister(uint32_t index);
  Object* Resolve(uint32_t index, uint32_t gen) const {
    if (index >= slots_.size()) return nullptr;
    const Slot& s = slots_[index];
    return s.gen == gen ? s.ptr : nullptr;
  }
  size_t LiveCount() const { return slots_.size() - free_.size(); }

 private:
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

// Objects and components come and go all through play (bullets, units); their memory is recycled.
class Object : public PooledNew {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  uint32_t SlotIndex() const { return index_; }
  uint32_t Generation() const { return gen_; }
  // True between Destroy() and the end-of-frame release of the object.
  bool IsDestroying() const { return destroying_; }
  // Counts objects marked as destroying, so that a part that checked an object can tell whether
  // anything has been destroyed since.
  static uint64_t DestroyMarks() { return destroy_marks_; }

 protected:
  void MarkDestroying() {
    destroying_ = true;
    ++destroy_marks_;
  }
  bool destroying_ = false;
  friend class World;

 private:
  uint32_t index_ = 0;
  uint32_t gen_ = 0;
  static inline uint64_t destroy_marks_ = 0;
};

// Generation-checked weak handle. Converts to false once the object is released. T may be an interface
// implemented by a component; the cast is done once, when the handle is made.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Reset(p); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) {
    Reset(other.Get());
  }

  void Reset(T* p = nullptr) {
    ptr_ = p;
    if (!p) {
      index_ = 0;
      gen_ = 0;
      return;
    }
    const Object* o = AsObject(p);
    index_ = o ? o->SlotIndex() : 0;
    gen_ = o ? o->Generation() : 0;
    if (!o) ptr_ = nullptr;
  }

  T* Get() const {
    if (!ptr_) return nullptr;
    return ObjectRegistry::Get().Resolve(index_, gen_) ? ptr_ : nullptr;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  // True for a handle that was set and whose object has since died (unlike an empty handle).
  bool IsStale() const { return ptr_ && !Get(); }

 private:
  static const Object* AsObject(T* p) {
    if constexpr (std::is_base_of_v<Object, T>)
      return static_cast<const Object*>(p);
    else
      return dynamic_cast<const Object*>(p);
  }
  T* ptr_ = nullptr;
  uint32_t index_ = 0;
  uint32_t gen_ = 0;
};

template <class T>
Ref<T> MakeRef(T* p) {
  return Ref<T>(p);
}

}  // namespace platform
