// Loads a scene by name asynchronously and calls back once the new scene is active.
#pragma once

#include <functional>
#include <string>

#include "framework/coroutine_runner.h"
#include "platform/core/object.h"

namespace game {

// What shows a load's progress (0..1); the HUD's progress bar is one.
class IProgressView {
 public:
  virtual ~IProgressView() = default;
  virtual void SetProgress(float amount) = 0;
};

class SceneLoader {
 public:
  explicit SceneLoader(ICoroutineRunner* coroutineRunner) : _coroutineRunner(coroutineRunner) {}

  // With validateSceneName and the scene already active, calls onLoaded at once and loads nothing.
  // Otherwise loads the scene (replacing every loaded scene but the persistent objects) and calls
  // onLoaded in the first frame in which the new scene is active. Both callback and view may be empty.
  void LoadScene(const std::string& name, bool validateSceneName, std::function<void()> onLoaded,
                 IProgressView* progressView = nullptr);

 private:
  ICoroutineRunner* _coroutineRunner;
};

}  // namespace game
