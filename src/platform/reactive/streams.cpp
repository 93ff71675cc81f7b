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
  // NaN waits nothing (as 0 does); infinity never fires.
  const double wait = seconds > 0 ? seconds : 0.0;
  return AddTimer(std::move(fn), (unscaled ? Time::unscaledTime() : Time::time()) + wait, 0.0, unscaled);
}

Subscription Scheduler::Interval(double period, std::function<void()> fn, bool unscaled) {
  // A NaN period would never fire again once due; it repeats as fast as a too short one does.
  const double p = period >= 1e-4 ? period : 1e-4;
  return AddTimer(std::move(fn), (unscaled ? Time::unscaledTime() : Time::time()) + p, p, unscaled);
}

Subscription Scheduler::AddTimer(std::function<void()> fn, double due, double period, bool unscaled) {
  auto e = std::allocate_shared<TimerEntry>(detail::PoolAllocator<TimerEntry>{});
  e->fn = std::move(fn);
  timers_.push_back({e, due, period, unscaled, false});
  return Subscription(std::move(e));
}

Subscription Scheduler::AddWatcher(std::shared_ptr<WatcherBase> w) {
  w->seq = next_seq_++;
  watchers_.push_back(w);
  return Subscription(std::move(w));
}

Subscription Scheduler::AddValueWatcher(std::shared_ptr<WatcherBase> w, WatcherBase** head) {
  // Watchers disposed while their value lives on are let go of now and then, not left to pile up.
  if (value_watchers_.size() >= sweep_at_) Sweep();
  w->seq = next_seq_++;
  w->scheduler = this;
  w->head = head;
  w->next = *head;
  if (*head) (*head)->prev = w.get();
  *head = w.get();
  w->slot = value_watchers_.size();
  value_watchers_.push_back(w);
  // Room for every watcher to be marked, so that frames which set values allocate nothing.
  if (marked_.capacity() < value_watchers_.size()) {
    marked_.reserve(2 * value_watchers_.size());
    held_.reserve(2 * value_watchers_.size());
  }
  return Subscription(std::move(w));
}

namespace {
bool Later(const Scheduler::WatcherBase* a, const Scheduler::WatcherBase* b) { return a->seq > b->seq; }

void Unlink(Scheduler::WatcherBase* w) {
  if (!w->head) return;
  if (w->prev)
    w->prev->next = w->next;
  else
    *w->head = w->next;
  if (w->next) w->next->prev = w->prev;
  w->head = nullptr;
  w->prev = w->next = nullptr;
}
}  // namespace

void Scheduler::ValueChanged(WatcherBase* head) {
  for (WatcherBase* w = head; w; w = w->next) w->scheduler->Mark(w);
}

void Scheduler::ValueGone(WatcherBase*& head) {
  for (WatcherBase* w = head; w;) {
    WatcherBase* next = w->next;
    w->head = nullptr;  // its next poll ends it
    w->prev = w->next = nullptr;
    w->scheduler->Mark(w);
    w = next;
  }
  head = nullptr;
}

void Scheduler::Mark(WatcherBase* w) {
  if (w->marked) return;
  w->marked = true;
  marked_.push_back(w);
  std::push_heap(marked_.begin(), marked_.end(), Later);
}

void Scheduler::Drop(WatcherBase* w) {
  Unlink(w);
  const size_t i = w->slot;
  if (i >= value_watchers_.size() || value_watchers_[i].get() != w) return;
  if (i + 1 != value_watchers_.size()) {
    value_watchers_[i].swap(value_watchers_.back());
    value_watchers_[i]->slot = i;
  }
  value_watchers_.pop_back();  // may free w
}

void Scheduler::Sweep() {
  for (size_t i = 0; i < value_watchers_.size();) {
    WatcherBase* w = value_watchers_[i].get();
    if (w->disposed && !w->marked)
      Drop(w);
    else
      ++i;
  }
  sweep_at_ = std::max<size_t>(64, 2 * value_watchers_.size());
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

// Fires the due timers in the order they were made. Timers made during the pass wait for the next
// frame; the list only grows while the pass runs, so an index still names the same timer after a
// callback, unless the callback cleared the scheduler, which ends the pass.
void Scheduler::RunTimers(double scaledNow, double unscaledNow) {
  const size_t n = timers_.size();
  const uint64_t clears = timer_clears_;
  for (size_t i = 0; i < n && clears == timer_clears_; ++i) {
    const Pending& p = timers_[i];
    const double now = p.unscaled ? unscaledNow : scaledNow;
    if (now >= p.due) FireDue(i, now);
  }
  DropEndedTimers();
}

// The callback is game code that may make, dispose or clear timers: the entry is read before it
// runs and looked up again after.
void Scheduler::FireDue(size_t i, double now) {
  const std::shared_ptr<TimerEntry> hold = timers_[i].timer;  // a clear lets go of the list's
  TimerEntry& t = *hold;
  const double period = timers_[i].period;
  double due = timers_[i].due;
  const uint64_t clears = timer_clears_;
  // Repeating timers catch up on the periods a long frame skipped, a bounded number of times.
  for (int guard = 0; !t.disposed && now >= due && guard < 1000; ++guard) {
    if (period <= 0) t.disposed = true;  // a one-shot reads as ended inside its own callback
    due += period;
    t.fn();
  }
  if (clears != timer_clears_) return;
  Pending& p = timers_[i];
  p.due = due;
  p.ended = t.disposed;
  any_timer_ended_ |= t.disposed;
}

// After the pass, never inside it. Timers that fired their last time go at once; ones disposed
// through their subscriptions are looked for only when the list has doubled since the last look,
// as that reads every timer's state. The states are let go of last: a callback's captures may make
// timers as they go.
void Scheduler::DropEndedTimers() {
  const bool look_for_disposed = timers_.size() >= timer_sweep_at_;
  if (!any_timer_ended_ && !look_for_disposed) return;
  size_t kept = 0;
  for (size_t i = 0; i < timers_.size(); ++i) {
    Pending& p = timers_[i];
    if (p.ended || (look_for_disposed && p.timer->disposed)) {
      dropped_.push_back(std::move(p.timer));
      continue;
    }
    if (kept != i) timers_[kept] = std::move(p);
    ++kept;
  }
  timers_.resize(kept);
  if (look_for_disposed) timer_sweep_at_ = std::max<size_t>(64, 2 * kept);
  any_timer_ended_ = false;
  dropped_.clear();
}

// Every-frame watchers and the marked value watchers, in the order they were made. A value watcher
// marked during the pass is polled in it only if its turn has not come yet, as a poll of all of them
// in order would find it; one made during the pass waits for the next frame, as the others do.
void Scheduler::RunWatchers() {
  const size_t n = watchers_.size();
  const uint64_t limit = next_seq_;
  uint64_t passed = 0;  // seq + 1 of the last watcher polled
  bool any_done = false;
  for (size_t i = 0;;) {
    WatcherBase* marked = nullptr;
    while (!marked_.empty()) {
      WatcherBase* m = marked_.front();
      if (m->seq < limit && m->seq >= passed) {
        marked = m;
        break;
      }
      std::pop_heap(marked_.begin(), marked_.end(), Later);
      marked_.pop_back();
      held_.push_back(m);
    }
    WatcherBase* every = i < n && i < watchers_.size() ? watchers_[i].get() : nullptr;
    if (!marked && !every) break;
    if (every && (!marked || every->seq < marked->seq)) {
      ++i;
      passed = every->seq + 1;
      const std::shared_ptr<WatcherBase> hold = watchers_[i - 1];
      if (!every->disposed) every->Poll();
      any_done |= every->disposed;
      continue;
    }
    std::pop_heap(marked_.begin(), marked_.end(), Later);
    marked_.pop_back();
    marked->marked = false;
    passed = marked->seq + 1;
    const std::shared_ptr<WatcherBase> hold = value_watchers_[marked->slot];
    if (!marked->disposed) marked->Poll();
    if (marked->disposed && !marked->marked) Drop(marked);
  }
  for (WatcherBase* w : held_) {
    marked_.push_back(w);
    std::push_heap(marked_.begin(), marked_.end(), Later);
  }
  held_.clear();
  if (any_done) std::erase_if(watchers_, [](const auto& p) { return p->disposed; });
}

void Scheduler::Clear() {
  for (auto* l : {&update_, &fixed_})
    for (auto& e : *l) e->disposed = true;
  ++timer_clears_;
  // Let go of last, once the scheduler is empty: a callback's captures may make timers as they go.
  std::vector<Pending> timers;
  timers.swap(timers_);
  for (auto& e : timers) e.timer->disposed = true;
  any_timer_ended_ = false;
  for (auto& e : watchers_) e->disposed = true;
  for (auto& e : value_watchers_) {
    e->disposed = true;
    e->marked = false;
    Unlink(e.get());
  }
  value_watchers_.clear();
  marked_.clear();
  held_.clear();
  update_.clear();
  fixed_.clear();
  watchers_.clear();
}

}  // namespace platform
