// Disposable subscriptions and the bags that hold them. Every stream, timer, watcher and broker receiver
// returns one; disposing it ends the subscription at once.
#pragma once

#include <memory>
#include <vector>

namespace platform {

class Component;

struct SubscriptionState {
  virtual ~SubscriptionState() = default;
  bool disposed = false;
};

class SubscriptionBag;

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<SubscriptionState> s) : state_(std::move(s)) {}

  void Dispose() {
    if (state_) state_->disposed = true;
  }
  bool IsDisposed() const { return !state_ || state_->disposed; }

  // Ends the subscription when the component is destroyed.
  Subscription& AddTo(Component* owner);
  Subscription& AddTo(SubscriptionBag& bag);
  // Ends the subscription when the component (or the object it sits on) is disabled, or destroyed.
  Subscription& UntilDisable(Component* owner);

 private:
  std::shared_ptr<SubscriptionState> state_;
};

// A reusable collection of subscriptions: Clear() disposes them all and leaves the bag ready for more.
class SubscriptionBag {
 public:
  SubscriptionBag() = default;
  SubscriptionBag(const SubscriptionBag&) = delete;
  SubscriptionBag& operator=(const SubscriptionBag&) = delete;
  ~SubscriptionBag() { Clear(); }

  void Add(Subscription s) {
    // Drop finished entries now and then so a long-lived bag does not grow without bound.
    if (items_.size() >= 32 && items_.size() % 32 == 0) Compact();
    items_.push_back(std::move(s));
  }
  void Clear() {
    for (auto& s : items_) s.Dispose();
    items_.clear();
  }
  size_t Count() const { return items_.size(); }

 private:
  void Compact() {
    std::erase_if(items_, [](const Subscription& s) { return s.IsDisposed(); });
  }
  std::vector<Subscription> items_;
};

inline Subscription& Subscription::AddTo(SubscriptionBag& bag) {
  bag.Add(*this);
  return *this;
}

}  // namespace platform
