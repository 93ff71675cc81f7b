// Routines: C++20 coroutines stepped by the world on the main thread. The first step runs inside
// the start call; a routine then waits for the next frame, some seconds of scaled time, the next fixed
// step, a condition, or another routine. A routine owned by a component ends when the component is
// disabled or destroyed.
//
//   Routine Blink(Ref<GameObject> go) {
//     while (go) { go->SetActive(!go->activeSelf()); co_await Seconds(0.5); }
//   }
//   StartRoutine(Blink(ref), this);
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/object.h"
#include "platform/reactive/block_pool.h"

namespace platform {

class Component;
class Routine;
class RoutineRunner;

enum class WaitKind : uint8_t { None, NextFrame, Seconds, SecondsRealtime, FixedStep, Until, Child };

struct RoutineState;

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double until_time = 0;
    std::function<bool()> until;
    std::shared_ptr<RoutineState> child;
    bool running = false;  // inside its own step or wait condition: a stop then only marks it stopped
    bool stopped = false;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    // Frames come from recycled blocks: bullets, turns and timers start routines all the time.
    static void* operator new(std::size_t bytes) { return detail::PoolAllocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { detail::PoolFree(p, bytes); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle Release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  Handle h_;
};

// Awaitables.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::NextFrame; }
  void await_resume() const noexcept {}
};
struct FixedStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::FixedStep; }
  void await_resume() const noexcept {}
};
// Seconds of scaled game time.
struct Seconds {
  double seconds;
  explicit Seconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};
struct SecondsRealtime {
  double seconds;
  explicit SecondsRealtime(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};
// Checked once a frame, first in the frame after the await: co_await WaitUntil{[&] { return done; }}.
// The condition is kept as written until the routine takes it, and may own nothing: g++ 12 destroys
// what a co_await expression's temporaries own a second time (a std::function made there, or a
// capture with a destructor), which frees memory twice. Capture by reference or plain values.
template <class Condition>
struct WaitUntil {
  static_assert(std::is_trivially_destructible_v<Condition>,
                "a wait condition may own nothing: capture by reference or plain values");
  Condition pred;
  bool await_ready() { return pred(); }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = WaitKind::Until;
    h.promise().until = std::move(pred);
  }
  void await_resume() const noexcept {}
};
template <class Condition>
WaitUntil(Condition) -> WaitUntil<Condition>;

// A started routine's handle: Stop() ends it; Done() tells whether it has finished.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  void Stop();
  bool Done() const;
  explicit operator bool() const { return static_cast<bool>(state_); }
  std::shared_ptr<RoutineState> State() const { return state_; }

 private:
  std::shared_ptr<RoutineState> state_;
};

// Awaiting another routine starts it (first step at once) and waits for it to finish.
struct AwaitRoutine {
  Routine routine;
  std::shared_ptr<RoutineState> child;
  bool await_ready();
  void await_suspend(Routine::Handle h) {
    h.promise().wait = WaitKind::Child;
    h.promise().child = child;
  }
  void await_resume() const noexcept {}
};
inline AwaitRoutine operator co_await(Routine&& r) { return AwaitRoutine{std::move(r), nullptr}; }

struct RoutineState {
  Routine::Handle handle;
  Ref<Component> owner;
  bool has_owner = false;
  bool done = false;
  RoutineRunner* runner = nullptr;  // told of a stop from outside, so that it drops the routine
  ~RoutineState();
};

class RoutineRunner {
 public:
  ~RoutineRunner();
  // Runs the first step now. With an owner, the routine ends when the owner is disabled or destroyed.
  RoutineHandle Start(Routine r, Component* owner = nullptr);
  void RunFrame(int64_t frame);
  void RunFixed(int64_t step);
  // Ends every routine of this owner.
  void StopOwnedBy(const Component* owner);
  void Clear();
  size_t Count() const { return routines_.size(); }

  // A routine of this runner was stopped through its handle.
  void NoteStopped() { stopped_by_handle_ = true; }

 private:
  // What a routine waits for, copied from it after each step: a frame's pass reads this list
  // alone for the routines that are not due, and steps the due ones without reading their states.
  struct Entry {
    std::shared_ptr<RoutineState> state;
    // The state's handle, so that a step need not read the state; the state frees the frame when
    // the routine ends, so it is used only while neither the entry nor the state has ended.
    Routine::Handle handle;
    double until = 0;
    int64_t last_step_frame = -1;
    WaitKind wait = WaitKind::None;
    bool owned = false;
    bool finished = false;  // ended: dropped from the list after the pass
  };
  struct Clock {
    bool fixed;
    int64_t frame;
    double now, unscaled;
  };
  static void Note(Entry& e);
  static bool Due(const Entry& e, const Clock& c);
  void Run(bool fixed, int64_t frame);
  void Step(size_t i, const Clock& c);
  void End(size_t i);
  void DropFinished();
  std::vector<Entry> routines_;
  std::vector<Entry> cleared_;  // cleared during a pass: kept until it ends, as a step may be running
  size_t owned_ = 0;  // entries with an owner: without any, a disabled component has nothing to stop
  int depth_ = 0;
  uint64_t clears_ = 0;        // a clear during a pass ends it
  bool any_finished_ = false;  // some entry is marked finished
  // A stop through a handle marks only the routine's state: the list is read against the states.
  bool stopped_by_handle_ = false;
};

// The running world's routine runner (the shared per-frame runner of routines untied to an object).
RoutineHandle StartRoutine(Routine r, Component* owner = nullptr);

}  // namespace platform
