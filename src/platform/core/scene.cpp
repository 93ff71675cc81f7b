#include "platform/core/scene.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/world.h"

namespace platform {

SceneManager::SceneManager(World& world)
    : world_(world), active_(std::make_unique<Scene>("Untitled")), persistent_(std::make_unique<Scene>("DontDestroyOnLoad")) {
  persistent_->persistent_ = true;
}

SceneManager::~SceneManager() = default;

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->name_ = name;
  pending_.push_back(op);
  return op;
}

void SceneManager::LoadScene(const std::string& name) { Switch(name); }

void SceneManager::CreateEmptyScene(const std::string& name) {
  UnloadAll();
  active_ = std::make_unique<Scene>(name);
}

void SceneManager::Update() {
  // One load completes per frame, in request order; it always finishes a frame after its request.
  if (pending_.empty()) return;
  auto op = pending_.front();
  if (op->frames_waited_++ == 0) {
    op->progress_ = 0.5f;
    return;
  }
  if (!op->allowSceneActivation) {
    op->progress_ = 0.9f;
    return;
  }
  pending_.erase(pending_.begin());
  Switch(op->name_);
  op->progress_ = 1.f;
  op->done_ = true;
}

void SceneManager::UnloadAll() {
  for (auto* m : world_.Modules()) m->SceneUnloading();
  // All OnDisable / OnDestroy first, then memory.
  const std::vector<GameObject*> roots = active_->roots_;
  std::vector<Ref<GameObject>> refs(roots.begin(), roots.end());
  for (auto& r : refs)
    if (r) world_.TearDown(r.Get());
  for (auto& r : refs)
    if (r) world_.ReleaseTree(r.Get());
}

void SceneManager::Switch(const std::string& name) {
  UnloadAll();
  active_ = std::make_unique<Scene>(name);
  // A scene that is missing or does not load ends the run with the file and JSON path: carrying on
  // in an empty scene would play nothing and still look like success.
  const std::string path = "Scenes/" + name;
  if (!Resources::Exists(path))
    throw DataError(Resources::FileOf(path) + ": missing (scene \"" + name + "\")");
  const Template* t = Resources::RequireTemplate(path);
  if (t->IsScene())
    InstantiateScene(*t);
  else
    Instantiate(*t);
  for (auto* m : world_.Modules()) m->SceneLoaded();
  LogInfo("Scene loaded: " + name);
}

void SceneManager::AddRoot(GameObject* go) {
  if (!go->scene_ || !go->scene_->persistent_) go->scene_ = active_.get();
  auto& r = go->scene_->roots_;
  if (std::find(r.begin(), r.end(), go) == r.end()) r.push_back(go);
}

void SceneManager::RemoveRoot(GameObject* go) {
  for (Scene* s : {active_.get(), persistent_.get()}) std::erase(s->roots_, go);
  go->scene_ = nullptr;
}

void SceneManager::MakePersistent(GameObject* go) {
  if (go->transform()->Parent()) return;
  std::erase(active_->roots_, go);
  go->scene_ = persistent_.get();
  auto& r = persistent_->roots_;
  if (std::find(r.begin(), r.end(), go) == r.end()) r.push_back(go);
}

}  // namespace platform
