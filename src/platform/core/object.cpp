#include "platform/core/object.h"

namespace platform {

ObjectRegistry& ObjectRegistry::Get() {
  static ObjectRegistry* r = new ObjectRegistry();  // never freed: objects may die during static teardown
  return *r;
}

void ObjectRegistry::Register(Object* obj, uint32_t& index, uint32_t& gen) {
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
    // Room for every slot to be freed, so that destroying an object never allocates.
    if (free_.capacity() < slots_.capacity()) free_.reserve(slots_.capacity());
  }
  slots_[index].ptr = obj;
  gen = slots_[index].gen;
}

void ObjectRegistry::Unregister(uint32_t index) {
  Slot& s = slots_[index];
  s.ptr = nullptr;
  ++s.gen;
  if (s.gen == 0) s.gen = 1;
  free_.push_back(index);
}

Object::Object() { ObjectRegistry::Get().Register(this, index_, gen_); }
Object::~Object() { ObjectRegistry::Get().Unregister(index_); }

}  // namespace platform
