/*
 * Hands each load to the coroutine runner as a routine that polls the engine's operation once per
 * frame, passing its progress to the view, until it is done and the callback can run.
 */
#include "framework/scene_loader.h"

#include "platform/core/scene.h"
#include "platform/core/world.h"

namespace game {

namespace {

// The name and callback are taken by value because the routine still needs them after LoadScene
// has returned.
platform::Routine Load(std::string name, bool validateSceneName, std::function<void()> onLoaded,
                       platform::Ref<IProgressView> progressView) {
  auto& scenes = platform::World::Current().scenes();
  if (validateSceneName && scenes.ActiveScene()->name() == name) {
    if (onLoaded) onLoaded();
    co_return;
  }
  auto operation = scenes.LoadSceneAsync(name);
  operation->allowSceneActivation = false;
  if (progressView) progressView->SetProgress(operation->progress());
  operation->allowSceneActivation = true;
  // Nothing is reported once isDone() is true, so the last value the view gets may be below 1.
  while (!operation->isDone()) {
    if (progressView) progressView->SetProgress(operation->progress());
    co_await platform::NextFrame{};
  }
  if (onLoaded) onLoaded();
}

}  // namespace

void SceneLoader::LoadScene(const std::string& name, bool validateSceneName, std::function<void()> onLoaded,
                            IProgressView* progressView) {
  _coroutineRunner->StartCoroutine(Load(name, validateSceneName, std::move(onLoaded), progressView));
}

}  // namespace game
