// Global publish/subscribe of typed messages. Delivery is synchronous, in subscription order and
// re-entrant: a receiver added during a delivery does not get that message, one disposed during a
// delivery gets nothing more.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/subscription.h"

namespace platform {

class MessageBroker {
 public:
  // The broker of the running world.
  static MessageBroker& Default();

  template <class T>
  Subscription Receive(std::function<void(const T&)> fn) {
    auto e = std::make_shared<Entry<T>>();
    e->fn = std::move(fn);
    List<T>().entries.push_back(e);
    return Subscription(e);
  }

  template <class T>
  void Publish(const T& msg) {
    auto& l = List<T>();
    if (l.tracer) l.tracer(msg);
    ++l.depth;
    const size_t n = l.entries.size();  // receivers added during this delivery are not reached
    for (size_t i = 0; i < n; ++i) {
      auto& e = static_cast<Entry<T>&>(*l.entries[i]);
      if (!e.disposed) e.fn(msg);
    }
    if (--l.depth == 0) std::erase_if(l.entries, [](const auto& p) { return p->disposed; });
  }

  // Called with every published message of type T before it is delivered (the run's trace).
  template <class T>
  void SetTracer(std::function<void(const T&)> fn) {
    List<T>().tracer = [fn = std::move(fn)](const T& m) { fn(m); };
  }

  template <class T>
  size_t ReceiverCount() {
    size_t n = 0;
    for (auto& e : List<T>().entries) n += e->disposed ? 0 : 1;
    return n;
  }

  void Clear() { lists_.clear(); }

 private:
  struct EntryBase : SubscriptionState {};
  template <class T>
  struct Entry : EntryBase {
    std::function<void(const T&)> fn;
  };
  struct ListBase {
    virtual ~ListBase() = default;
    std::vector<std::shared_ptr<EntryBase>> entries;
    int depth = 0;
  };
  template <class T>
  struct TypedList : ListBase {
    std::function<void(const T&)> tracer;
  };
  template <class T>
  TypedList<T>& List() {
    auto& p = lists_[typeid(T)];
    if (!p) p = std::make_unique<TypedList<T>>();
    return static_cast<TypedList<T>&>(*p);
  }
  std::unordered_map<std::type_index, std::unique_ptr<ListBase>> lists_;
};

}  // namespace platform
