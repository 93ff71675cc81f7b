// Scenes: "data/Resources/Scenes/<name>.json" lists the root objects (templates) of a scene. Loading a
// scene replaces every loaded scene (single mode) but the persistent objects; it is asynchronous and
// completes in a later frame, reporting progress 0..1.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class GameObject;
class World;

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  const std::vector<GameObject*>& Roots() const { return roots_; }
  bool IsPersistent() const { return persistent_; }

 private:
  friend class SceneManager;
  friend class World;
  friend class GameObject;
  std::string name_;
  std::vector<GameObject*> roots_;
  bool persistent_ = false;
};

class SceneLoadOperation {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  // While false the load stops short of activation (progress 0.9), as engines do.
  bool allowSceneActivation = true;
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneManager;
  std::string name_;
  float progress_ = 0;
  bool done_ = false;
  int frames_waited_ = 0;
};

class SceneManager {
 public:
  explicit SceneManager(World& world);
  ~SceneManager();

  Scene* ActiveScene() { return active_.get(); }
  Scene* PersistentScene() { return persistent_.get(); }

  // Starts an asynchronous single-mode load; the switch happens at the start of a later frame.
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name);
  // Loads at once (the first scene at start-up, tests).
  void LoadScene(const std::string& name);
  // An empty active scene named `name`, without loading anything.
  void CreateEmptyScene(const std::string& name);
  // Destroys every object of the active scene now (shutdown, tests).
  void UnloadAll();

  // Called by the world at the start of each frame.
  void Update();

  void AddRoot(GameObject* go);
  void RemoveRoot(GameObject* go);
  void MakePersistent(GameObject* go);

 private:
  void Switch(const std::string& name);
  World& world_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::vector<std::shared_ptr<SceneLoadOperation>> pending_;
};

}  // namespace platform
