// Per-frame and per-fixed-step streams, one-shot and repeating timers in scaled time, and value
// watchers. All run on the main thread in the world's frame order; each returns a Subscription.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/subscription.h"

namespace platform {

class Scheduler {
 public:
  struct Callback : SubscriptionState {
    std::function<void()> fn;
  };
  // A timer's callback, on the heap so that it stays put while it runs, however the list moves.
  // When it is due lives in the scheduler's list alone.
  struct TimerEntry : SubscriptionState {
    std::function<void()> fn;
  };
  struct WatcherBase : SubscriptionState {
    Ref<Object> watched;
    bool has_watched = false;
    // Watchers of an observable value are polled only in frames after it was set; they sit in the
    // value's own list of watchers (head points at it; null once the value is gone).
    bool marked = false;
    uint64_t seq = 0;  // order of registration, the order of polling
    size_t slot = 0;
    Scheduler* scheduler = nullptr;
    WatcherBase* prev = nullptr;
    WatcherBase* next = nullptr;
    WatcherBase** head = nullptr;
    virtual void Poll() = 0;
    // Ends with `o` too, when given.
    void EndWith(Object* o) {
      if (!o) return;
      watched = Ref<Object>(o);
      has_watched = true;
    }
  };

  Subscription EveryUpdate(std::function<void()> fn);
  Subscription EveryFixedUpdate(std::function<void()> fn);
  Subscription Timer(double seconds, std::function<void()> fn, bool unscaled = false);
  Subscription Interval(double period, std::function<void()> fn, bool unscaled = false);
  Subscription AddWatcher(std::shared_ptr<WatcherBase> w);
  // A watcher of the observable value whose list of watchers starts at `head`.
  Subscription AddValueWatcher(std::shared_ptr<WatcherBase> w, WatcherBase** head);
  // The value was set to something new, or is going away: its watchers are polled this frame.
  static void ValueChanged(WatcherBase* head);
  static void ValueGone(WatcherBase*& head);

  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler() { Clear(); }

  // Frame phases, called by the world.
  void RunFixed();
  void RunUpdate();
  void RunTimers(double scaledNow, double unscaledNow);
  void RunWatchers();
  void Clear();

  size_t WatcherCount() const { return watchers_.size() + value_watchers_.size(); }

 private:
  void Mark(WatcherBase* w);
  void Drop(WatcherBase* w);  // unlinks a value watcher and lets go of it
  void Sweep();
  template <class E>
  static void RunList(std::vector<std::shared_ptr<E>>& list, int& depth);
  std::vector<std::shared_ptr<Callback>> update_;
  std::vector<std::shared_ptr<Callback>> fixed_;
  // A timer as the pass reads it, in the order timers were made: a frame reads the list alone for
  // the timers not yet due, and a timer's state only when it is due.
  struct Pending {
    std::shared_ptr<TimerEntry> timer;
    double due = 0;
    double period = 0;  // 0: one-shot
    bool unscaled = false;
    bool ended = false;  // fired its last time, or was found disposed
  };
  Subscription AddTimer(std::function<void()> fn, double due, double period, bool unscaled);
  void FireDue(size_t i, double now);
  void DropEndedTimers();
  std::vector<Pending> timers_;
  std::vector<std::shared_ptr<TimerEntry>> dropped_;  // let go of once the list is whole again
  size_t timer_sweep_at_ = 64;  // the list's size at which disposed timers are looked for
  bool any_timer_ended_ = false;
  uint64_t timer_clears_ = 0;  // a clear during the pass ends it
  std::vector<std::shared_ptr<WatcherBase>> watchers_;        // polled every frame
  std::vector<std::shared_ptr<WatcherBase>> value_watchers_;  // polled when marked
  std::vector<WatcherBase*> marked_;                          // a heap, earliest registered first
  std::vector<WatcherBase*> held_;                            // marked during a pass, for the next
  uint64_t next_seq_ = 0;
  size_t sweep_at_ = 64;
  int update_depth_ = 0, fixed_depth_ = 0;
  double last_scaled_ = 0, last_unscaled_ = 0;
};

Scheduler& CurrentScheduler();

namespace rx {

// Every frame, after Update.
inline Subscription EveryUpdate(std::function<void()> fn) { return CurrentScheduler().EveryUpdate(std::move(fn)); }
// Every fixed step, before the physics simulation.
inline Subscription EveryFixedUpdate(std::function<void()> fn) {
  return CurrentScheduler().EveryFixedUpdate(std::move(fn));
}
// Once, in the first frame at least `seconds` of scaled time later.
inline Subscription Timer(double seconds, std::function<void()> fn) {
  return CurrentScheduler().Timer(seconds, std::move(fn));
}
inline Subscription TimerUnscaled(double seconds, std::function<void()> fn) {
  return CurrentScheduler().Timer(seconds, std::move(fn), true);
}
// Every `period` seconds of scaled time, as many times as have elapsed.
inline Subscription Interval(double period, std::function<void()> fn) {
  return CurrentScheduler().Interval(period, std::move(fn));
}

// A watcher's last report, and a new one when a poll finds another value.
template <class T>
struct ChangeWatcher : Scheduler::WatcherBase {
  std::function<void(const T&)> on_change;
  T last{};
  void Report(const T& now) {
    if (now == last) return;
    last = now;
    on_change(last);
  }
};

template <class T>
struct Watcher final : ChangeWatcher<T> {
  std::function<T()> get;
  void Poll() override {
    if (this->has_watched && !this->watched) {
      this->disposed = true;
      return;
    }
    this->Report(get());
  }
};

// Reports the current value at once, then polls once a frame and reports when it differs from the
// last report. With `watched`, the watcher also ends when that object dies.
template <class T>
Subscription Watch(std::function<T()> get, std::function<void(const T&)> onChange, Object* watched = nullptr) {
  auto w = std::make_shared<Watcher<T>>();
  w->get = std::move(get);
  w->on_change = std::move(onChange);
  w->EndWith(watched);
  w->last = w->get();
  Subscription s = CurrentScheduler().AddWatcher(w);
  w->on_change(w->last);
  return s;
}

// Polls an observable value only in frames after it was set (see ObservableValue, WatchValue).
template <class T, class V>
struct ValueWatcher final : ChangeWatcher<T> {
  const V* value = nullptr;
  void Poll() override {
    if ((this->has_watched && !this->watched) || !this->head) {
      this->disposed = true;
      return;
    }
    this->Report(value->Value());
  }
};

}  // namespace rx
}  // namespace platform
