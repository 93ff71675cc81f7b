// Asynchronous tasks as C++20 coroutines: eager, carrying a result or an exception, resumed on the main
// thread. Awaiting a failed task rethrows its error, so a failing step ends the chain; a failure that
// no one awaits is logged once the last handle to it is gone.
//
//   Task<int> Load();                 // co_return 3;
//   Task<void> Chain() { int n = co_await Load(); co_await DelayMs(100); }
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace platform {

void LogUnobservedTaskFailure(const std::exception_ptr& e);
void PostToMainThread(std::function<void()> fn);
void ScheduleUnscaled(double seconds, std::function<void()> fn);
void RunWorkerJob(std::function<void()> job);

template <class T>
struct TaskState {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  std::coroutine_handle<> continuation;
  bool continuation_owned = false;  // the awaiting frame is a task's, which nothing else owns
  bool done = false;
  bool observed = false;

  // The task will never complete (its frame was dropped): a task frame waiting for it is freed too.
  void Abandon() {
    if (continuation && continuation_owned) {
      auto c = continuation;
      continuation = {};
      c.destroy();
    }
  }

  void Complete() {
    done = true;
    if (continuation) {
      auto c = continuation;
      continuation = {};
      c.resume();
    }
  }
  // Reported when the last holder lets go: a task that fails before its awaiter has suspended (at
  // once, inside the co_await expression) is still observed by that awaiter.
  ~TaskState() {
    if (error && !observed) LogUnobservedTaskFailure(error);
  }
};

template <class T = void>
class Task;

namespace detail {
struct TaskPromiseMarker {};

template <class P>
constexpr bool kIsTaskPromise = std::is_base_of_v<TaskPromiseMarker, P>;

template <class T>
struct TaskPromiseBase : TaskPromiseMarker {
  // A frame destroyed before it finished (a wait dropped when the world shut down) takes the
  // frames awaiting it with it, so a chain cut short leaks nothing.
  ~TaskPromiseBase() {
    if (!state->done) state->Abandon();
  }
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() {
    state->error = std::current_exception();
    state->Complete();
  }
};
}  // namespace detail

template <class T>
class Task {
 public:
  struct promise_type : detail::TaskPromiseBase<T> {
    Task get_return_object() { return Task(this->state); }
    template <class U>
    void return_value(U&& v) {
      this->state->value.emplace(std::forward<U>(v));
      this->state->Complete();
    }
  };
  Task() = default;
  explicit Task(std::shared_ptr<TaskState<T>> s) : state_(std::move(s)) {}

  bool Done() const { return state_ && state_->done; }
  bool Failed() const { return state_ && state_->error; }
  std::exception_ptr Error() const { return state_ ? state_->error : nullptr; }
  const T& Result() const {
    if (state_->error) std::rethrow_exception(state_->error);
    return *state_->value;
  }

  bool await_ready() const { return state_->done; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    state_->continuation = h;
    state_->continuation_owned = detail::kIsTaskPromise<P>;
  }
  T await_resume() {
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }
  std::shared_ptr<TaskState<T>> State() const { return state_; }

 private:
  std::shared_ptr<TaskState<T>> state_;
};

template <>
class Task<void> {
 public:
  struct promise_type : detail::TaskPromiseBase<void> {
    Task get_return_object() { return Task(this->state); }
    void return_void() {
      this->state->value.emplace(true);
      this->state->Complete();
    }
  };
  Task() = default;
  explicit Task(std::shared_ptr<TaskState<void>> s) : state_(std::move(s)) {}

  bool Done() const { return state_ && state_->done; }
  bool Failed() const { return state_ && state_->error; }
  std::exception_ptr Error() const { return state_ ? state_->error : nullptr; }

  bool await_ready() const { return state_->done; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    state_->continuation = h;
    state_->continuation_owned = detail::kIsTaskPromise<P>;
  }
  void await_resume() {
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
  }
  std::shared_ptr<TaskState<void>> State() const { return state_; }

 private:
  std::shared_ptr<TaskState<void>> state_;
};

// A suspended coroutine waiting in a callback: resumed once, or, if the callback is dropped unrun (the
// world shut down mid-wait), destroyed when it is a task's frame (nothing else owns those).
class PendingResume {
 public:
  template <class P>
  static std::function<void()> For(std::coroutine_handle<P> h) {
    auto p = std::make_shared<PendingResume>(h, detail::kIsTaskPromise<P>);
    return [p] { p->Resume(); };
  }
  PendingResume(std::coroutine_handle<> h, bool owned) : h_(h), owned_(owned) {}
  PendingResume(const PendingResume&) = delete;
  PendingResume& operator=(const PendingResume&) = delete;
  ~PendingResume() {
    if (h_ && owned_) h_.destroy();
  }
  void Resume() {
    auto h = h_;
    h_ = {};
    if (h) h.resume();
  }

 private:
  std::coroutine_handle<> h_;
  bool owned_;
};

// Resumes after `ms` milliseconds of real time (virtual time in a headless run), on the main thread.
struct DelayMs {
  double ms;
  explicit DelayMs(double m) : ms(m) {}
  bool await_ready() const noexcept { return ms <= 0; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    ScheduleUnscaled(ms / 1000.0, PendingResume::For(h));
  }
  void await_resume() const noexcept {}
};

// Runs `fn` on a worker thread; the task completes on the main thread (its awaiter resumes there) with
// fn's result or exception. In a headless run the world waits for the job before its next frame.
template <class F>
auto RunOnWorker(F fn) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto state = std::make_shared<TaskState<R>>();
  RunWorkerJob([state, f = std::move(fn)]() mutable {
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        value.emplace(true);
      } else {
        value.emplace(f());
      }
    } catch (...) {
      error = std::current_exception();
    }
    // Dropped unrun (the world shut down first), the completion abandons the task instead.
    struct Completion {
      std::shared_ptr<TaskState<R>> state;
      ~Completion() {
        if (state && !state->done) state->Abandon();
      }
    };
    auto completion = std::make_shared<Completion>();
    completion->state = state;
    PostToMainThread([completion, value = std::move(value), error]() mutable {
      auto& st = completion->state;
      st->value = std::move(value);
      st->error = error;
      st->Complete();
    });
  });
  return Task<R>(state);
}

}  // namespace platform
