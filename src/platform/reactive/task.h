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
  bool done = false;
  bool observed = false;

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
template <class T>
struct TaskPromiseBase {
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
  void await_suspend(std::coroutine_handle<> h) { state_->continuation = h; }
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
  void await_suspend(std::coroutine_handle<> h) { state_->continuation = h; }
  void await_resume() {
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
  }
  std::shared_ptr<TaskState<void>> State() const { return state_; }

 private:
  std::shared_ptr<TaskState<void>> state_;
};

// Resumes after `ms` milliseconds of real time (virtual time in a headless run), on the main thread.
struct DelayMs {
  double ms;
  explicit DelayMs(double m) : ms(m) {}
  bool await_ready() const noexcept { return ms <= 0; }
  void await_suspend(std::coroutine_handle<> h) const {
    ScheduleUnscaled(ms / 1000.0, [h] { h.resume(); });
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
    PostToMainThread([state, value = std::move(value), error]() mutable {
      state->value = std::move(value);
      state->error = error;
      state->Complete();
    });
  });
  return Task<R>(state);
}

}  // namespace platform
