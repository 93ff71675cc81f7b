// Observable values: get, and set that notifies only on change. Views usually poll them with a value
// watcher (rx::Watch / WatchValue), which reports the current value at once and then each change
// once a frame; Subscribe() is the push form (called at once, then on every change).
#pragma once

#include <functional>

#include "platform/reactive/event.h"
#include "platform/reactive/streams.h"

namespace platform {

template <class T>
class ObservableValue;

namespace rx {
// Polls an observable value once a frame (see Watch): in fact only in frames after it was set, as
// it cannot differ from the last report otherwise. `owner`, when given, is the object that holds the
// value: the watcher ends when it dies.
template <class T>
Subscription WatchValue(const ObservableValue<T>& value, std::function<void(const T&)> onChange,
                        Object* owner = nullptr);
}  // namespace rx

template <class T>
class ObservableValue {
 public:
  ObservableValue() = default;
  explicit ObservableValue(T v) : value_(std::move(v)) {}
  ObservableValue(const ObservableValue&) = delete;
  ObservableValue& operator=(const ObservableValue&) = delete;
  ~ObservableValue() {
    if (watchers_) Scheduler::ValueGone(watchers_);
  }

  const T& Value() const { return value_; }
  operator const T&() const { return value_; }
  void SetValue(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    if (watchers_) Scheduler::ValueChanged(watchers_);
    changed_.Invoke(value_);
  }
  ObservableValue& operator=(T v) {
    SetValue(std::move(v));
    return *this;
  }
  // Sets and notifies even if the value is equal.
  void SetValueAndForceNotify(T v) {
    value_ = std::move(v);
    if (watchers_) Scheduler::ValueChanged(watchers_);
    changed_.Invoke(value_);
  }
  typename Event<const T&>::Handler Subscribe(std::function<void(const T&)> fn) {
    fn(value_);
    return changed_.Subscribe(std::move(fn));
  }
  void Unsubscribe(const typename Event<const T&>::Handler& h) { changed_.Unsubscribe(h); }

 private:
  template <class U>
  friend Subscription rx::WatchValue(const ObservableValue<U>&, std::function<void(const U&)>, Object*);
  T value_{};
  Event<const T&> changed_;
  mutable Scheduler::WatcherBase* watchers_ = nullptr;  // value watchers, polled after a change
};

namespace rx {
template <class T>
Subscription WatchValue(const ObservableValue<T>& value, std::function<void(const T&)> onChange,
                        Object* owner) {
  auto w = std::make_shared<ValueWatcher<T, ObservableValue<T>>>();
  w->value = &value;
  w->on_change = std::move(onChange);
  w->EndWith(owner);
  w->last = value.Value();
  Subscription s = CurrentScheduler().AddValueWatcher(w, &value.watchers_);
  w->on_change(w->last);
  return s;
}
}  // namespace rx

}  // namespace platform
