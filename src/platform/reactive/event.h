// Multicast callbacks. Raising works over a snapshot of the list, so a handler may subscribe or
// unsubscribe (itself or others) while the event is raised; changes apply from the next raise.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/reactive/block_pool.h"

namespace platform {

// A callback with an identity: the same object and member function compare equal, so a delegate
// built anew from them unsubscribes the earlier one.
template <class... Args>
class Delegate {
 public:
  Delegate() = default;
  template <auto Method, class C>
  static Delegate Bind(C* obj) {
    Delegate d;
    d.target_ = obj;
    d.key_ = &Key<Method, C>::id;
    d.fn_ = [obj](Args... a) { (obj->*Method)(a...); };
    return d;
  }
  // A free callback; it equals only copies of itself.
  static Delegate From(std::function<void(Args...)> fn) {
    Delegate d;
    d.fn_ = std::move(fn);
    d.unique_ = std::allocate_shared<char>(detail::PoolAllocator<char>{}, 0);
    d.target_ = d.unique_.get();
    return d;
  }
  void operator()(Args... a) const {
    if (fn_) fn_(a...);
  }
  bool operator==(const Delegate& o) const { return target_ == o.target_ && key_ == o.key_; }
  explicit operator bool() const { return static_cast<bool>(fn_); }

 private:
  template <auto Method, class C>
  struct Key {
    static inline const char id = 0;
  };
  const void* target_ = nullptr;
  const void* key_ = nullptr;
  std::function<void(Args...)> fn_;
  std::shared_ptr<char> unique_;
};

template <class... Args>
class Event {
 public:
  using Handler = Delegate<Args...>;

  void Subscribe(Handler h) { Mutable().push_back(std::move(h)); }
  template <auto Method, class C>
  void Subscribe(C* obj) {
    Subscribe(Handler::template Bind<Method>(obj));
  }
  // Returns the delegate, to unsubscribe it later.
  Handler Subscribe(std::function<void(Args...)> fn) {
    Handler h = Handler::From(std::move(fn));
    Subscribe(h);
    return h;
  }
  // Removes one earlier subscription equal to h (the last one added); does nothing if there is none.
  void Unsubscribe(const Handler& h) {
    if (!list_) return;
    const auto& l = *list_;
    auto it = std::find(l.rbegin(), l.rend(), h);
    if (it == l.rend()) return;
    const size_t index = static_cast<size_t>(l.rend() - it) - 1;
    auto& m = Mutable();
    m.erase(m.begin() + static_cast<std::ptrdiff_t>(index));
  }
  template <auto Method, class C>
  void Unsubscribe(C* obj) {
    Unsubscribe(Handler::template Bind<Method>(obj));
  }

  void Invoke(Args... a) const {
    if (!list_ || list_->empty()) return;
    auto snapshot = list_;  // handlers that change the list copy it; this one stays intact
    for (const auto& h : *snapshot) h(a...);
  }
  void operator()(Args... a) const { Invoke(a...); }
  size_t Count() const { return list_ ? list_->size() : 0; }
  void Clear() { list_.reset(); }

 private:
  // Copy on write while a raise holds the current list.
  // Pooled: every object made during play subscribes to something.
  using List = PooledVector<Handler>;
  List& Mutable() {
    if (!list_)
      list_ = std::allocate_shared<List>(detail::PoolAllocator<List>{});
    else if (list_.use_count() > 1)
      list_ = std::allocate_shared<List>(detail::PoolAllocator<List>{}, *list_);
    return *list_;
  }
  std::shared_ptr<List> list_;
};

}  // namespace platform
