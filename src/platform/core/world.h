// The world: owns every scene object, runs the frame loop in its fixed order, and holds the engine
// services (time, scenes, scheduler, routines, broker, input, random, wall clock).
//
// A frame: main-thread posts and scene-load completion; input; as many fixed steps as the accumulated
// scaled time needs (each: FixedUpdate, physics-step streams and routines, then the modules' physics
// simulation and trigger callbacks); Update; per-frame streams; timers; value watchers; frame routines;
// LateUpdate; the modules' animation, camera and drawing phases; end-of-frame destruction.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/time.h"

namespace platform {

class Scheduler;
class RoutineRunner;
class MessageBroker;
class SceneManager;
class Input;

// Engine pieces (physics, navigation, rendering, UI) plug into the frame through these phases.
class WorldModule {
 public:
  virtual ~WorldModule() = default;
  virtual void BeginFrame() {}          // after input, before the fixed steps
  virtual void FixedStep(float /*dt*/) {}  // physics simulation and trigger callbacks
  virtual void AfterUpdate() {}         // after Update, before the per-frame streams
  virtual void Animate() {}             // after LateUpdate: clips and animators
  virtual void Cameras() {}             // after animation
  virtual void Draw() {}                // last before destruction
  virtual void EndFrame() {}            // after end-of-frame destruction
  // A scene is about to be unloaded / a new one became active.
  virtual void SceneUnloading() {}
  virtual void SceneLoaded() {}
  // The application was paused or resumed (window minimised / restored).
  virtual void ApplicationPause(bool /*paused*/) {}
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World& Current();
  static World* CurrentOrNull();

  // Runs one frame of `unscaledDt` seconds (the virtual clock of a headless run, or the real frame time).
  void Step(double unscaledDt);

  TimeState& time() { return time_; }
  Scheduler& scheduler() { return *scheduler_; }
  RoutineRunner& routines() { return *routines_; }
  MessageBroker& broker() { return *broker_; }
  SceneManager& scenes() { return *scenes_; }
  Input& input() { return *input_; }
  Random& random() { return random_; }
  WallClock& clock() { return *clock_; }
  void SetClock(std::unique_ptr<WallClock> c) { clock_ = std::move(c); }
  // In a deterministic (headless) run worker jobs finish before the frame that follows them.
  void SetDeterministicWorkers(bool on) { deterministic_workers_ = on; }

  void AddModule(WorldModule* m) { modules_.push_back(m); }
  void RemoveModule(WorldModule* m);
  const std::vector<WorldModule*>& Modules() const { return modules_; }
  template <class T>
  T* FindModule() const {
    for (auto* m : modules_)
      if (auto* t = dynamic_cast<T*>(m)) return t;
    return nullptr;
  }

  // Object lifetime.
  GameObject* CreateObject(std::string name, Transform* parent, bool building = false);
  void Destroy(Object* obj, float delay = 0);
  void DestroyImmediate(GameObject* go);
  void ObjectActivated(GameObject* go);  // activeInHierarchy became true
  void ObjectDeactivated(GameObject* go);
  // Wakes a freshly built tree: Awake then OnEnable per component, parent before children.
  void WakeTree(GameObject* root);
  void ComponentAdded(Component* c);
  void ComponentEnabledChanged(Component* c);
  size_t ObjectCount() const { return objects_.size(); }
  const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }

  // Pause (minimised window): components hear OnApplicationPause.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }

  // Thread-safe: runs `fn` on the main thread at the start of the next frame.
  void Post(std::function<void()> fn);
  void RunWorkerJob(std::function<void()> job);
  void DrainPosts();

  // Ends the current frame (or the next, outside one) by throwing `error` out of Step: for errors
  // caught where they cannot be thrown, such as a data error inside a routine.
  void Fail(std::exception_ptr error);

  // Every loaded root (all scenes), for lookups and the UI dump.
  std::vector<GameObject*> Roots() const;

 private:
  friend class SceneManager;
  enum ListKind { kUpdateList = 0, kFixedList = 1, kLateList = 2 };
  void Enlist(Component* c);
  void Delist(Component* c);
  void RunList(ListKind k, void (Component::*fn)());
  void RunPendingStarts();
  void CallOnEnable(Component* c);
  void CallOnDisable(Component* c);
  void AwakeObject(GameObject* go, bool recurse);
  void ReleaseTree(GameObject* go);  // OnDisable/OnDestroy already run; frees memory
  void TearDown(GameObject* go);      // OnDisable/OnDestroy for the subtree
  void FlushDestroyQueue();
  void RemoveObject(GameObject* go);

  TimeState time_;
  double accumulator_ = 0;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<RoutineRunner> routines_;
  std::unique_ptr<MessageBroker> broker_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<WallClock> clock_;
  Random random_;
  std::vector<WorldModule*> modules_;

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> lists_[3];
  int list_depth_[3] = {0, 0, 0};
  bool list_dirty_[3] = {false, false, false};
  std::vector<Component*> pending_start_;
  struct DelayedDestroy {
    uint32_t index, gen;
    Object* obj;
    double due;
  };
  std::vector<Object*> destroy_queue_;
  std::vector<DelayedDestroy> delayed_destroy_;
  // Scratch of the destruction, kept so that destroying allocates nothing once warmed up: the batch
  // swaps with the queue, and each nesting level of TearDown / ReleaseTree has its own object list.
  std::vector<Object*> destroy_batch_;
  std::vector<std::pair<uint32_t, uint32_t>> destroy_ids_;
  std::vector<std::unique_ptr<std::vector<GameObject*>>> tree_scratch_;
  size_t tree_depth_ = 0;
  std::vector<GameObject*>& TreeOf(GameObject* go);
  bool paused_ = false;
  int64_t fixed_steps_ = 0;

  std::mutex post_mutex_;
  std::vector<std::function<void()>> posts_;
  std::vector<std::function<void()>> posts_swap_;
  std::mutex worker_mutex_;
  std::condition_variable worker_cv_;
  int workers_running_ = 0;
  bool deterministic_workers_ = false;
  World* previous_ = nullptr;
  std::exception_ptr failure_;
};

}  // namespace platform
