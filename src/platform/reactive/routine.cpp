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
// The handle is let go of before the frame is freed: the frame's destructors may stop it again.
void Finish(RoutineState& s) {
  s.done = true;
  const Routine::Handle h = s.handle;
  s.handle = {};
  h.destroy();
}

// Ends a routine now; one stopped from inside its own step (it deactivated its owner) is freed when
// the step ends. Freeing the frame runs its destructors, which may stop it again.
void Halt(RoutineState& s) {
  if (s.done) return;
  s.done = true;
  if (!s.handle) return;
  if (s.handle.promise().running) {
    s.handle.promise().stopped = true;
  } else {
    Finish(s);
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

enum class WaitOver { No, Yes, Stopped };

// The condition is the game's code: it may stop the routine, whose frame (holding the condition)
// then lives until the condition returns.
WaitOver ConditionMet(Routine::Handle h) {
  auto& p = h.promise();
  if (!p.until) return WaitOver::No;
  p.running = true;
  const bool met = p.until();
  p.running = false;
  if (p.stopped) return WaitOver::Stopped;
  return met ? WaitOver::Yes : WaitOver::No;
}

WaitOver ChildDone(Routine::Handle h) {
  auto& p = h.promise();
  if (p.child && !p.child->done) return WaitOver::No;
  p.child.reset();
  return WaitOver::Yes;
}
}  // namespace

void RoutineHandle::Stop() {
  if (!state_ || state_->done) return;
  // Ending the frame runs game code, which may let go of this handle.
  const std::shared_ptr<RoutineState> s = state_;
  if (s->runner) s->runner->NoteStopped();
  Halt(*s);
}

bool RoutineHandle::Done() const { return !state_ || state_->done; }

bool AwaitRoutine::await_ready() {
  child = World::Current().routines().Start(std::move(routine)).State();
  return !child || child->done;
}

RoutineRunner::~RoutineRunner() {
  // Ending a routine may start others: none may outlive the runner.
  do Clear();
  while (!routines_.empty());
}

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
      Finish(*s);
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

// A frame's pass steps a routine at most once a frame, counting the first step in the start call:
// a wait shorter than a frame ends in the next one.
bool RoutineRunner::Due(const Entry& e, const Clock& c) {
  if (e.wait == WaitKind::FixedStep) return c.fixed;
  if (c.fixed || c.frame <= e.last_step_frame) return false;
  switch (e.wait) {
    case WaitKind::Seconds: return c.now >= e.until - 1e-9;
    case WaitKind::SecondsRealtime: return c.unscaled >= e.until - 1e-9;
    default: return true;
  }
}

// One pass over the routines there when it starts: each due one steps once. Routines started
// meanwhile ran their first step in the start call and wait for the next pass. Nothing but a clear
// takes entries out during the pass, so an index names the same routine until then.
void RoutineRunner::Run(bool fixed, int64_t frame) {
  ++depth_;
  const Clock clock{fixed, frame, Time::time(), Time::unscaledTime()};
  const size_t n = routines_.size();
  const uint64_t clears = clears_;
  for (size_t i = 0; i < n && clears == clears_; ++i) {
    const Entry& e = routines_[i];
    if (e.finished) continue;
    if (e.owned && (e.state->done || OwnerGone(*e.state)))
      End(i);
    else if (Due(e, clock))
      Step(i, clock);
  }
  if (--depth_ == 0) {
    DropFinished();
    cleared_.clear();
  }
}

// Steps the due routine at i once. Its wait condition and its step are game code: they may start
// routines (moving the list), stop any, or clear the runner, so the entry is looked up again after.
void RoutineRunner::Step(size_t i, const Clock& c) {
  Entry& e = routines_[i];
  RoutineState* state = e.state.get();  // kept by the list, or by cleared_ after a clear
  if (stopped_by_handle_ && state->done) {
    e.finished = any_finished_ = true;
    return;
  }
  const Routine::Handle h = e.handle;
  const uint64_t clears = clears_;
  const WaitOver over = e.wait == WaitKind::Until   ? ConditionMet(h)
                        : e.wait == WaitKind::Child ? ChildDone(h)
                                                    : WaitOver::Yes;
  if (over == WaitOver::No) return;
  const bool alive = over == WaitOver::Yes && Resume(h);
  if (!alive) Finish(*state);
  if (clears != clears_) return;  // the entry went with the list
  Entry& f = routines_[i];
  if (!alive) {
    f.finished = any_finished_ = true;
    return;
  }
  if (!c.fixed) f.last_step_frame = c.frame;
  Note(f);
}

// Marks the entry at i finished, then ends its routine: freeing the frame runs its destructors,
// which may start routines or clear the runner, so the entry is not touched after.
void RoutineRunner::End(size_t i) {
  Entry& e = routines_[i];
  e.finished = any_finished_ = true;
  const std::shared_ptr<RoutineState> hold = e.state;  // a clear lets go of the list's
  Halt(*hold);
}

void RoutineRunner::DropFinished() {
  if (!any_finished_ && !stopped_by_handle_) return;
  // Only after a stop through a handle are the states themselves read.
  const bool read_states = stopped_by_handle_;
  std::erase_if(routines_, [&](const Entry& e) {
    const bool gone = e.finished || (read_states && e.state->done);
    if (gone) owned_ -= e.owned;
    return gone;
  });
  any_finished_ = stopped_by_handle_ = false;
}

void RoutineRunner::RunFrame(int64_t frame) { Run(false, frame); }
void RoutineRunner::RunFixed(int64_t /*step*/) { Run(true, World::Current().time().frame_count); }

void RoutineRunner::StopOwnedBy(const Component* owner) {
  if (owned_ == 0) return;
  for (size_t i = 0; i < routines_.size(); ++i) {
    const Entry& e = routines_[i];
    if (e.owned && !e.finished && !e.state->done && e.state->owner.Get() == owner) End(i);
  }
}

// Ends every routine there now. Routines started by what the ended ones free go in the new list
// and live on.
void RoutineRunner::Clear() {
  ++clears_;
  std::vector<Entry> ended;
  ended.swap(routines_);
  owned_ = 0;
  any_finished_ = stopped_by_handle_ = false;
  for (Entry& e : ended) Halt(*e.state);
  if (depth_ > 0) {
    // A step of one of them may be running: its state lives until the pass ends.
    for (Entry& e : ended) cleared_.push_back(std::move(e));
    return;
  }
  // Keep the room for the next routines, so that frames after a clear allocate nothing.
  ended.clear();
  if (routines_.empty()) routines_.swap(ended);
}

RoutineHandle StartRoutine(Routine r, Component* owner) { return World::Current().routines().Start(std::move(r), owner); }

}  // namespace platform
