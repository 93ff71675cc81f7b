#include "platform/reactive/streams.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/reactive/block_pool.h"

namespace platform {

Scheduler& CurrentScheduler() { return World::Current().scheduler(); }

Subscription Scheduler::EveryUpdate(std::function<void()> fn) {
  auto e = std::make_shared<Callback>();
  e->fn = std::move(fn);
  update_.push_back(e);
  return Subscription(e);
}

Subscription Scheduler::EveryFixedUpdate(std::function<void()> fn) {
  auto e = std::make_shared<Callback>();
  e->fn = std::move(fn);
  fixed_.push_back(e);
  return Subscription(e);
}

Subscription Scheduler::Timer(double seconds, std::function<void()> fn, bool unscaled) {
  auto e = std::allocate_shared<TimerEntry>(detail::PoolAllocator<TimerEntry>{});
  e->fn = std::move(fn);
  e->unscaled = unscaled;
  // NaN waits nothing (as 0 does); infinity never fires.
  e->due = (unscaled ? Time::unscaledTime() : Time::time()) + (seconds > 0 ? seconds : 0.0);
  timers_.push_back(e);
  return Subscription(e);
}

Subscription Scheduler::Interval(double period, std::function<void()> fn, bool unscaled) {
  auto e = std::allocate_shared<TimerEntry>(detail::PoolAllocator<TimerEntry>{});
  e->fn = std::move(fn);
  e->unscaled = unscaled;
  // A NaN period would never fire again once due; it repeats as fast as a too short one does.
  e->period = period >= 1e-4 ? period : 1e-4;
  e->due = (unscaled ? Time::unscaledTime() : Time::time()) + e->period;
  timers_.push_back(e);
  return Subscription(e);
}

Subscription Scheduler::AddWatcher(std::shared_ptr<WatcherBase> w) {
  watchers_.push_back(w);
  return Subscription(std::move(w));
}

template <class E>
void Scheduler::RunList(std::vector<std::shared_ptr<E>>& list, int& depth) {
  ++depth;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    E& e = *list[i];
    if (!e.disposed) e.fn();
  }
  if (--depth == 0) std::erase_if(list, [](const auto& p) { return p->disposed; });
}

void Scheduler::RunFixed() { RunList(fixed_, fixed_depth_); }
void Scheduler::RunUpdate() { RunList(update_, update_depth_); }

void Scheduler::RunTimers(double scaledNow, double unscaledNow) {
  const size_t n = timers_.size();
  bool any_done = false;
  for (size_t i = 0; i < n; ++i) {
    TimerEntry& t = *timers_[i];
    const double now = t.unscaled ? unscaledNow : scaledNow;
    // Repeating timers catch up on the periods a long frame skipped, a bounded number of times.
    for (int guard = 0; !t.disposed && now >= t.due && guard < 1000; ++guard) {
      if (t.period <= 0) t.disposed = true;
      t.due += t.period;
      t.fn();
    }
    any_done |= t.disposed;
  }
  if (any_done) std::erase_if(timers_, [](const auto& p) { return p->disposed; });
}

void Scheduler::RunWatchers() {
  const size_t n = watchers_.size();
  bool any_done = false;
  for (size_t i = 0; i < n; ++i) {
    WatcherBase& w = *watchers_[i];
    if (!w.disposed) w.Poll();
    any_done |= w.disposed;
  }
  if (any_done) std::erase_if(watchers_, [](const auto& p) { return p->disposed; });
}

void Scheduler::Clear() {
  for (auto* l : {&update_, &fixed_})
    for (auto& e : *l) e->disposed = true;
  for (auto& e : timers_) e->disposed = true;
  for (auto& e : watchers_) e->disposed = true;
  update_.clear();
  fixed_.clear();
  timers_.clear();
  watchers_.clear();
}

}  // namespace platform
