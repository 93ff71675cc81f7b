#include "platform/reactive/routine.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace platform {

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const DataError& e) {
    // Data the game needs did not load (a level, a scene): the run cannot go on, so the frame ends
    // with the error instead of carrying on without it.
    LogError(std::string("Routine failed: ") + e.what());
    if (World* w = World::CurrentOrNull()) w->Fail(std::current_exception());
  } catch (const std::exception& e) {
    LogError(std::string("Routine failed: ") + e.what());
  } catch (...) {
    LogError("Routine failed with an unknown error");
  }
}

void Seconds::await_suspend(Routine::Handle h) const {
  h.promise().wait = WaitKind::Seconds;
  h.promise().until_time = Time::time() + (seconds > 0 ? seconds : 0.0);  // NaN waits a frame, not for ever
}

void SecondsRealtime::await_suspend(Routine::Handle h) const {
  h.promise().wait = WaitKind::SecondsRealtime;
  h.promise().until_time = Time::unscaledTime() + (seconds > 0 ? seconds : 0.0);
}

RoutineState::~RoutineState() {
  if (handle) handle.destroy();
}

namespace {
// Ends a routine now; one stopped from inside its own step (it deactivated its owner) is freed when
// the step ends.
void Halt(RoutineState& s) {
  if (s.done) return;
  s.done = true;
  if (!s.handle) return;
  if (s.handle.promise().running) {
    s.handle.promise().stopped = true;
  } else {
    s.handle.destroy();
    s.handle = {};
  }
}

// Resumes a routine once; false when it has finished or was stopped meanwhile.
bool Resume(Routine::Handle h) {
  auto& p = h.promise();
  p.wait = WaitKind::None;
  p.running = true;
  h.resume();
  p.running = false;
  return !p.stopped && !h.done();
}

void Finish(RoutineState& s) {
  s.done = true;
  s.handle.destroy();
  s.handle = {};
}
}  // namespace

void RoutineHandle::Stop() {
  if (!state_ || state_->done) return;
  Halt(*state_);
  if (state_->runner) state_->runner->NoteStopped();
}

bool RoutineHandle::Done() const { return !state_ || state_->done; }

bool AwaitRoutine::await_ready() {
  child = World::Current().routines().Start(std::move(routine)).State();
  return !child || child->done;
}

RoutineRunner::~RoutineRunner() { Clear(); }

namespace {
bool OwnerGone(const RoutineState& s) {
  if (!s.has_owner) return false;
  Component* c = s.owner.Get();
  return !c || c->IsDestroying() || !c->gameObject()->activeInHierarchy();
}
}  // namespace

void RoutineRunner::Note(Entry& e) {
  const auto& p = e.handle.promise();
  e.wait = p.wait;
  e.until = p.until_time;
}

RoutineHandle RoutineRunner::Start(Routine r, Component* owner) {
  auto s = std::allocate_shared<RoutineState>(detail::PoolAllocator<RoutineState>{});
  s->handle = r.Release();
  if (!s->handle) {
    s->done = true;
    return RoutineHandle(s);
  }
  if (owner) {
    s->owner = Ref<Component>(owner);
    s->has_owner = true;
    if (OwnerGone(*s)) {
      LogWarning("Routine not started: its object \"" + owner->name() + "\" is inactive");
      s->done = true;
      s->handle.destroy();
      s->handle = {};
      return RoutineHandle(s);
    }
  }
  const int64_t frame = World::Current().time().frame_count;
  if (!Resume(s->handle)) {
    Finish(*s);
  } else {
    s->runner = this;
    Entry& e = routines_.emplace_back();
    e.state = s;
    e.handle = s->handle;
    e.last_step_frame = frame;
    e.owned = s->has_owner;
    owned_ += e.owned;
    Note(e);
  }
  return RoutineHandle(s);
}

void RoutineRunner::Run(bool fixed, int64_t frame) {
  ++depth_;
  const size_t n = routines_.size();
  const double now = Time::time();
  const double unscaled = Time::unscaledTime();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    Entry& e = routines_[i];
    if (e.finished) continue;
    if (e.owned) {
      RoutineState& w = *e.state;
      if (w.done || OwnerGone(w)) {
        Halt(w);
        e.finished = finished_ = true;
        continue;
      }
    }
    bool ready = false;
    switch (e.wait) {
      case WaitKind::FixedStep: ready = fixed; break;
      case WaitKind::NextFrame:
      case WaitKind::Until: ready = !fixed && frame > e.last_step_frame; break;
      case WaitKind::Seconds: ready = !fixed && now >= e.until - 1e-9; break;
      case WaitKind::SecondsRealtime: ready = !fixed && unscaled >= e.until - 1e-9; break;
      case WaitKind::Child:
      case WaitKind::None: ready = !fixed; break;
    }
    if (!ready) continue;
    // Only a stop through a handle leaves a stopped routine unmarked here.
    RoutineState* state = e.state.get();
    if (stopped_outside_ && state->done) {
      e.finished = finished_ = true;
      continue;
    }
    const Routine::Handle h = e.handle;
    auto& p = h.promise();
    if (e.wait == WaitKind::Until) {
      if (!p.until) continue;
      // The condition is the game's code: it may stop the routine, whose frame (holding the
      // condition) then lives until the condition returns.
      p.running = true;
      const bool met = p.until();
      p.running = false;
      if (p.stopped) {
        Finish(*state);
        continue;
      }
      if (!met) continue;
    } else if (e.wait == WaitKind::Child) {
      if (p.child && !p.child->done) continue;
      p.child.reset();
    }
    // The state outlives the step even if the runner is cleared meanwhile (see Clear).
    const bool alive = Resume(h);
    if (!alive) Finish(*state);
    // Routines started meanwhile may have moved the list.
    if (i < routines_.size() && routines_[i].state.get() == state) {
      Entry& f = routines_[i];
      if (alive) {
        if (!fixed) f.last_step_frame = frame;
        Note(f);
      } else {
        f.finished = finished_ = true;
      }
    }
  }
  if (--depth_ == 0) {
    if (finished_ || stopped_outside_) Compact();
    cleared_.clear();
  }
}

void RoutineRunner::Compact() {
  // A stop through a handle leaves its entry unmarked: only then are the states themselves read.
  const bool read_states = stopped_outside_;
  std::erase_if(routines_, [&](const Entry& e) {
    const bool gone = e.finished || (read_states && e.state->done);
    if (gone) owned_ -= e.owned;
    return gone;
  });
  finished_ = stopped_outside_ = false;
}

void RoutineRunner::RunFrame(int64_t frame) { Run(false, frame); }
void RoutineRunner::RunFixed(int64_t /*step*/) { Run(true, World::Current().time().frame_count); }

void RoutineRunner::StopOwnedBy(const Component* owner) {
  if (owned_ == 0) return;
  for (Entry& e : routines_)
    if (e.owned && !e.finished && !e.state->done && e.state->owner.Get() == owner) {
      Halt(*e.state);
      e.finished = finished_ = true;
    }
}

void RoutineRunner::Clear() {
  for (Entry& e : routines_) Halt(*e.state);
  if (depth_ > 0)
    for (Entry& e : routines_) cleared_.push_back(std::move(e));
  routines_.clear();
  owned_ = 0;
  finished_ = stopped_outside_ = false;
}

RoutineHandle StartRoutine(Routine r, Component* owner) { return World::Current().routines().Start(std::move(r), owner); }

}  // namespace platform
