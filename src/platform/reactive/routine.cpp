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

void RoutineHandle::Stop() {
  if (state_ && !state_->done) {
    state_->done = true;
    // A routine stopped from inside its own step (it deactivated its owner) is freed when the step ends.
    if (state_->handle && !state_->running) {
      state_->handle.destroy();
      state_->handle = {};
    }
  }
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

bool RoutineRunner::Step(RoutineState& s, int64_t frame) {
  s.last_step_frame = frame;
  s.handle.promise().wait = WaitKind::None;
  s.running = true;
  s.handle.resume();
  s.running = false;
  if (s.done || s.handle.done()) {
    s.done = true;
    s.handle.destroy();
    s.handle = {};
    return false;
  }
  return true;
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
  if (Step(*s, frame)) routines_.push_back(s);
  return RoutineHandle(s);
}

void RoutineRunner::Run(bool fixed, int64_t frame) {
  ++depth_;
  const size_t n = routines_.size();
  const double now = Time::time();
  const double unscaled = Time::unscaledTime();
  // Read through the list's own pointers; only a routine that runs is held for its step (it may
  // clear the runner meanwhile), so the waiting ones cost no reference counting.
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    RoutineState* w = routines_[i].get();
    if (w->done) continue;
    if (OwnerGone(*w)) {
      RoutineHandle(routines_[i]).Stop();
      continue;
    }
    auto& p = w->handle.promise();
    std::shared_ptr<RoutineState> s;
    bool ready = false;
    switch (p.wait) {
      case WaitKind::FixedStep: ready = fixed; break;
      case WaitKind::NextFrame: ready = !fixed && frame > w->last_step_frame; break;
      case WaitKind::Seconds: ready = !fixed && now >= p.until_time - 1e-9; break;
      case WaitKind::SecondsRealtime: ready = !fixed && unscaled >= p.until_time - 1e-9; break;
      case WaitKind::Until:
        if (fixed || frame <= w->last_step_frame || !p.until) break;
        s = routines_[i];  // the condition is the game's code
        ready = p.until();
        break;
      case WaitKind::Child: ready = !fixed && (!p.child || p.child->done); break;
      case WaitKind::None: ready = !fixed; break;
    }
    if (!ready) continue;
    if (!s) s = routines_[i];
    if (p.wait == WaitKind::Child) p.child.reset();
    Step(*s, fixed ? s->last_step_frame : frame);
  }
  if (--depth_ == 0) std::erase_if(routines_, [](const auto& s) { return s->done; });
}

void RoutineRunner::RunFrame(int64_t frame) { Run(false, frame); }
void RoutineRunner::RunFixed(int64_t /*step*/) { Run(true, World::Current().time().frame_count); }

void RoutineRunner::StopOwnedBy(const Component* owner) {
  for (auto& s : routines_)
    if (s->has_owner && !s->done && s->owner.Get() == owner) RoutineHandle(s).Stop();
}

void RoutineRunner::Clear() {
  for (auto& s : routines_) RoutineHandle(s).Stop();
  routines_.clear();
}

RoutineHandle StartRoutine(Routine r, Component* owner) { return World::Current().routines().Start(std::move(r), owner); }

}  // namespace platform
