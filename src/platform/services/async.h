// Awaitables for the SDK tasks: resume in the next frame, on the main thread.
#pragma once

#include <coroutine>

#include "platform/reactive/task.h"

namespace platform::sdk {

// Inside a Task coroutine: continue at the start of the next frame.
struct NextFrameAsync {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    PostToMainThread(PendingResume::For(h));
  }
  void await_resume() const noexcept {}
};

}  // namespace platform::sdk
