/*
 * Drives the object lifecycle and the frame. Created or activated objects go through Awake and
 * OnEnable, which enlists their components for Start and the per-frame calls; disabling takes them
 * off again. Step runs its phases over those lists in a fixed order, and Destroy queues work that
 * Step carries out near its end. Handlers may create, enable or destroy objects in the middle of a
 * pass, so list entries are nulled rather than erased and many loops go by index. Worker threads
 * hand results back through posted functions.
 */
#include "platform/core/world.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/reactive/broker.h"
#include "platform/reactive/routine.h"
#include "platform/reactive/streams.h"

namespace platform {

namespace {
World* g_current = nullptr;
}

World& World::Current() { return *g_current; }
World* World::CurrentOrNull() { return g_current; }

Random& Rng() { return World::Current().random(); }

World::World()
    : scheduler_(std::make_unique<Scheduler>()),
      routines_(std::make_unique<RoutineRunner>()),
      broker_(std::make_unique<MessageBroker>()),
      input_(std::make_unique<Input>()),
      clock_(std::make_unique<SystemClock>()) {
  // Worlds nest: the newest becomes current, and its destructor hands the role back to the one it
  // replaced.
  previous_ = g_current;
  g_current = this;
  scenes_ = std::make_unique<SceneManager>(*this);
}

World::~World() {
  {
    // Worker threads are detached and touch this world's mutex and counter as they finish, so the
    // members must outlive them.
    std::unique_lock lock(worker_mutex_);
    worker_cv_.wait(lock, [&] { return workers_running_ == 0; });
  }
  routines_->Clear();
  scenes_->UnloadAll();
  // Persistent objects too.
  while (!objects_.empty()) {
    // Going up to the root frees whole trees at once. Objects that a handler creates meanwhile are
    // picked up by a later turn of the loop.
    GameObject* root = objects_.back()->transform()->Root()->gameObject();
    TearDown(root);
    ReleaseTree(root);
  }
  scheduler_->Clear();
  broker_->Clear();
  if (g_current == this) g_current = previous_;
}

void World::RemoveModule(WorldModule* m) { std::erase(modules_, m); }

// ---- frame ------------------------------------------------------------------------------------

void World::Step(double unscaledDt) {
  // With several worlds alive, handlers that use World::Current() must reach the one being
  // stepped.
  g_current = this;
  // A NaN or negative frame time would stop the fixed steps for good and poison every clock.
  if (!(unscaledDt >= 0) || !std::isfinite(unscaledDt)) {
    LogWarning("Frame time " + std::to_string(unscaledDt) + " s is not a finite, non-negative time: stepping 0 s");
    unscaledDt = 0;
  }
  TimeState& t = time_;
  ++t.frame_count;
  t.unscaled_delta_time = static_cast<float>(unscaledDt);
  t.unscaled_time += unscaledDt;
  // The cap applies to scaled time alone. With a maximum of 0.1 and a time scale of 0.5, a 0.3 s
  // frame advances time by 0.05 s but unscaled_time by 0.3 s.
  const double scaled = std::min<double>(unscaledDt, t.maximum_delta_time) * t.time_scale;
  t.delta_time = static_cast<float>(scaled);
  t.time += scaled;

  DrainPosts();
  scenes_->Update();
  input_->BeginFrame();
  for (auto* m : modules_) m->BeginFrame();
  RunPendingStarts();

  accumulator_ += scaled;
  const double fixed = t.fixed_delta_time;
  // The remainder carries over: with 0.02 s steps, 0.05 s runs two and keeps 0.01 s. The small
  // tolerance stops rounding error from pushing a step that is due into the next frame.
  while (accumulator_ >= fixed - 1e-9) {
    accumulator_ -= fixed;
    t.fixed_time += fixed;
    t.in_fixed_step = true;
    RunPendingStarts();
    RunList(kFixedList, &Component::FixedUpdate);
    scheduler_->RunFixed();
    routines_->RunFixed(fixed_steps_);
    for (auto* m : modules_) m->FixedStep(static_cast<float>(fixed));
    t.in_fixed_step = false;
    ++fixed_steps_;
  }

  RunPendingStarts();
  RunList(kUpdateList, &Component::Update);
  for (auto* m : modules_) m->AfterUpdate();
  scheduler_->RunUpdate();
  scheduler_->RunTimers(t.time, t.unscaled_time);
  if (!delayed_destroy_.empty()) {
    std::vector<DelayedDestroy> due;
    std::erase_if(delayed_destroy_, [&](const DelayedDestroy& d) {
      if (d.due > t.time) return false;
      due.push_back(d);
      return true;
    });
    // The stored pointer may be stale by now, so it is used only if its slot and generation still
    // resolve to a live object.
    for (auto& d : due)
      if (ObjectRegistry::Get().Resolve(d.index, d.gen)) Destroy(d.obj, 0);
  }
  scheduler_->RunWatchers();
  routines_->RunFrame(t.frame_count);
  RunList(kLateList, &Component::LateUpdate);
  for (auto* m : modules_) m->Animate();
  for (auto* m : modules_) m->Cameras();
  for (auto* m : modules_) m->Draw();
  // Objects destroyed earlier in the frame stay allocated through animation and drawing. A Destroy
  // called from EndFrame waits for the next frame's flush.
  FlushDestroyQueue();
  for (auto* m : modules_) m->EndFrame();
  // Thrown last, so the rest of the frame has run. The exchange empties failure_, or the next Step
  // would throw the same error again.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void World::Fail(std::exception_ptr error) {
  if (!failure_) failure_ = std::move(error);  // the first error is the one to report
}

void World::RunList(ListKind k, void (Component::*fn)()) {
  auto& list = lists_[k];
  ++list_depth_[k];
  // The length is fixed up front: components enlisted during the pass are first called in the next
  // one.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c && c->started_) (c->*fn)();
  }
  // Compaction waits for the outermost pass, since moving entries would upset the index of a loop
  // still running. [A, null, C] becomes [A, C], and C's stored slot changes from 2 to 1.
  if (--list_depth_[k] == 0 && list_dirty_[k]) {
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]) {
        list[i]->list_slot_[k] = static_cast<int32_t>(w);
        list[w++] = list[i];
      }
    list.resize(w);
    list_dirty_[k] = false;
  }
}

void World::RunPendingStarts() {
  if (pending_start_.empty()) return;
  // Start may enable more components; they join this pass.
  for (size_t i = 0; i < pending_start_.size(); ++i) {
    // Null marks a component that Delist withdrew before its turn.
    Component* c = pending_start_[i];
    if (!c) continue;
    pending_start_[i] = nullptr;
    c->start_pending_ = false;
    if (c->started_ || !c->isActiveAndEnabled()) continue;
    // RunList skips components without this flag, so Start comes before the first update of any
    // kind.
    c->started_ = true;
    c->Start();
  }
  pending_start_.clear();
}

// ---- lifecycle ----------------------------------------------------------------------------------

void World::Enlist(Component* c) {
  static constexpr uint8_t kBits[3] = {kHookUpdate, kHookFixedUpdate, kHookLateUpdate};
  for (int k = 0; k < 3; ++k) {
    if (!(c->hooks_ & kBits[k]) || c->list_slot_[k] >= 0) continue;
    c->list_slot_[k] = static_cast<int32_t>(lists_[k].size());
    lists_[k].push_back(c);
  }
  if (!c->started_ && !c->start_pending_) {
    c->start_pending_ = true;
    pending_start_.push_back(c);
  }
}

void World::Delist(Component* c) {
  for (int k = 0; k < 3; ++k) {
    const int32_t slot = c->list_slot_[k];
    if (slot < 0) continue;
    // Erasing here would shift the entries behind it, making their stored slots wrong and
    // disturbing a pass in progress.
    lists_[k][static_cast<size_t>(slot)] = nullptr;
    c->list_slot_[k] = -1;
    list_dirty_[k] = true;  // compacted after the next pass over the list
  }
  if (c->start_pending_) {
    auto it = std::find(pending_start_.begin(), pending_start_.end(), c);
    if (it != pending_start_.end()) *it = nullptr;
    c->start_pending_ = false;
  }
}

void World::CallOnEnable(Component* c) {
  if (c->on_enable_called_) return;
  // Set before the handler runs, so enabling again from inside OnEnable does nothing, while
  // disabling from inside it still reaches CallOnDisable and undoes the enlisting.
  c->on_enable_called_ = true;
  Enlist(c);
  c->OnEnable();
}

void World::CallOnDisable(Component* c) {
  if (!c->on_enable_called_) return;
  c->on_enable_called_ = false;
  // Off the lists before OnDisable, so a pass already under way does not call the component again.
  Delist(c);
  c->OnDisable();
  c->DisposeOnDisable();
}

void World::AwakeObject(GameObject* go, bool recurse) {
  if (!go->active_in_hierarchy_ || go->destroying_) return;
  // Components added during this pass (by an Awake) are woken by AddComponent itself.
  for (size_t i = 0; i < go->components_.size(); ++i) {
    Component* c = go->components_[i].get();
    if (c == go->transform_ || c->destroying_) continue;
    if (!c->awake_) {
      c->awake_ = true;
      c->Awake();
    }
    // Awake may have disabled the component, deactivated its object or destroyed it, so the
    // conditions are read again.
    if (c->enabled_ && go->active_in_hierarchy_ && !c->destroying_) CallOnEnable(c);
  }
  if (!recurse) return;
  // A separate copy, so handlers that add or move children do not disturb the loop.
  const PooledVector<Transform*> children = go->transform_->Children();
  for (Transform* t : children) AwakeObject(t->gameObject(), true);
}

void World::WakeTree(GameObject* root) {
  // Clears building_ on the whole tree before any handler runs: ComponentAdded ignores objects
  // that still have it set, and an Awake may add components to another object of the tree.
  PooledVector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->building_ = false;
    for (Transform* c : g->transform_->Children()) stack.push_back(c->gameObject());
  }
  // Activity may have changed while the tree was built quietly.
  const Transform* p = root->transform_->Parent();
  const bool parent_active = p ? p->gameObject()->active_in_hierarchy_ : true;
  // Each parent precedes its children in this list, so the loop below reads a parent's flag after
  // it was refreshed. An object with active_self_ set under an inactive parent comes out inactive.
  PooledVector<GameObject*> all{root};
  for (size_t i = 0; i < all.size(); ++i)
    for (Transform* c : all[i]->transform_->Children()) all.push_back(c->gameObject());
  root->active_in_hierarchy_ = parent_active && root->active_self_;
  for (GameObject* g : all) {
    const Transform* gp = g->transform_->Parent();
    if (g != root) g->active_in_hierarchy_ = gp->gameObject()->active_in_hierarchy_ && g->active_self_;
  }
  AwakeObject(root, true);
}

// Wakes this object's own components; descendants are not visited.
void World::ObjectActivated(GameObject* go) { AwakeObject(go, false); }

void World::ObjectDeactivated(GameObject* go) {
  for (size_t i = 0; i < go->components_.size(); ++i) {
    Component* c = go->components_[i].get();
    if (c == go->transform_) continue;
    // Does nothing for a component that is not enabled at the moment, but its routines are stopped
    // all the same.
    CallOnDisable(c);
    routines_->StopOwnedBy(c);
  }
}

void World::ComponentAdded(Component* c) {
  GameObject* go = c->owner_;
  // Nothing is lost by returning early: AwakeObject wakes the component when the tree is woken or
  // the object activated.
  if (go->building_ || !go->active_in_hierarchy_) return;
  if (!c->awake_) {
    c->awake_ = true;
    c->Awake();
  }
  if (c->enabled_ && go->active_in_hierarchy_ && !c->destroying_) CallOnEnable(c);
}

void World::ComponentEnabledChanged(Component* c) {
  GameObject* go = c->owner_;
  // Before Awake the flag alone is enough, because AwakeObject reads enabled_ when the component's
  // turn comes.
  if (!go->active_in_hierarchy_ || !c->awake_ || c->destroying_) return;
  if (c->enabled_)
    CallOnEnable(c);
  else
    CallOnDisable(c);
}

GameObject* World::CreateObject(std::string name, Transform* parent, bool building) {
  auto owned = std::make_unique<GameObject>(std::move(name));
  GameObject* go = owned.get();
  go->building_ = building;
  // The object knows its own position, which lets RemoveObject take it out without searching.
  go->world_index_ = objects_.size();
  objects_.push_back(std::move(owned));
  if (parent) {
    go->transform_->parent_ = parent;
    parent->children_.push_back(go->transform_);
    go->transform_->MarkDirty();
    // The new object follows its parent's activity: under an inactive parent it starts inactive.
    go->active_in_hierarchy_ = parent->gameObject()->active_in_hierarchy_;
  } else {
    scenes_->AddRoot(go);
  }
  return go;
}

void World::Destroy(Object* obj, float delay) {
  if (!obj || obj->destroying_) return;
  // A transform stands for its whole object.
  if (auto* t = dynamic_cast<Transform*>(obj)) obj = t->gameObject();
  if (delay > 0) {
    // Not marked as destroying yet, so an immediate Destroy can still come first. The due time is
    // in scaled time: at a time scale of 0 the wait does not advance.
    delayed_destroy_.push_back({obj->SlotIndex(), obj->Generation(), obj, time_.time + delay});
    return;
  }
  // Nothing is freed here; FlushDestroyQueue runs the handlers and releases the memory.
  obj->MarkDestroying();
  destroy_queue_.push_back(obj);
}

// The object and all its descendants, parents first, in this nesting level's scratch list (handlers
// run during a teardown may tear down other trees).
std::vector<GameObject*>& World::TreeOf(GameObject* go) {
  // Each list sits behind its own pointer, so adding a level does not move the lists in use. The
  // result holds until the next call at the same depth, which is why callers raise tree_depth_
  // right after.
  if (tree_depth_ == tree_scratch_.size()) tree_scratch_.push_back(std::make_unique<std::vector<GameObject*>>());
  std::vector<GameObject*>& all = *tree_scratch_[tree_depth_];
  all.clear();
  all.push_back(go);
  for (size_t i = 0; i < all.size(); ++i)
    for (Transform* c : all[i]->transform_->Children()) all.push_back(c->gameObject());
  return all;
}

namespace {
// Claims one scratch level for a scope and gives it back even when a handler throws.
struct Nesting {
  size_t& depth;
  explicit Nesting(size_t& d) : depth(d) { ++depth; }
  ~Nesting() { --depth; }
};
}  // namespace

// Works in three passes over the tree: mark every object, disable every component, then run
// OnDestroy. A handler therefore sees the whole tree marked, and no OnDestroy of this tree runs
// before its components have been disabled.
void World::TearDown(GameObject* go) {
  std::vector<GameObject*>& all = TreeOf(go);
  const Nesting nesting(tree_depth_);
  for (GameObject* g : all) g->MarkDestroying();
  for (GameObject* g : all)
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      CallOnDisable(c);
      routines_->StopOwnedBy(c);
    }
  for (GameObject* g : all)
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      c->MarkDestroying();
      // A component that was never woken gets no OnDestroy, but what it owns is still disposed of.
      // Clearing the flag first keeps the handler from running twice.
      if (c->awake_) {
        c->awake_ = false;
        c->OnDestroy();
      }
      c->DisposeOwned();
    }
}

void World::RemoveObject(GameObject* go) {
  const size_t i = go->world_index_;
  if (i >= objects_.size() || objects_[i].get() != go) return;
  // The last object fills the gap: removing index 1 of 4 moves index 3 to 1. This costs the same
  // for any position but does not keep creation order.
  if (i != objects_.size() - 1) {
    std::swap(objects_[i], objects_.back());
    objects_[i]->world_index_ = i;
  }
  objects_.pop_back();  // frees the object and its components
}

void World::ReleaseTree(GameObject* go) {
  if (go->transform_->Parent())
    go->transform_->DetachFromParent();
  else
    scenes_->RemoveRoot(go);
  // Gathered afresh, because handlers run by TearDown may have added or moved children.
  std::vector<GameObject*>& all = TreeOf(go);
  const Nesting nesting(tree_depth_);
  // A handler may have enlisted a component again; a pointer left in a frame list would outlive
  // it.
  for (GameObject* g : all)
    for (auto& c : g->components_) Delist(c.get());
  // Children first, so a parent never points at a freed child.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    GameObject* g = *it;
    g->transform_->children_.clear();
    g->transform_->parent_ = nullptr;
    RemoveObject(g);
  }
}

// Frees the tree before returning, so pointers into it are invalid afterwards.
void World::DestroyImmediate(GameObject* go) {
  if (!go) return;
  TearDown(go);
  ReleaseTree(go);
}

void World::FlushDestroyQueue() {
  // Handlers may destroy more objects; those land in the emptied queue and are handled in another
  // round of the same flush.
  while (!destroy_queue_.empty()) {
    std::vector<Object*>& batch = destroy_batch_;
    batch.clear();
    batch.swap(destroy_queue_);
    // Resolve liveness first: an earlier entry may free a later one's subtree.
    std::vector<std::pair<uint32_t, uint32_t>>& ids = destroy_ids_;
    ids.clear();
    for (Object* o : batch) ids.emplace_back(o->SlotIndex(), o->Generation());
    for (size_t i = 0; i < batch.size(); ++i) {
      Object* o = ObjectRegistry::Get().Resolve(ids[i].first, ids[i].second);
      if (!o) continue;
      if (auto* go = dynamic_cast<GameObject*>(o)) {
        TearDown(go);
        // The handlers may already have freed this object, so it must resolve once more before its
        // tree is released.
        if (ObjectRegistry::Get().Resolve(ids[i].first, ids[i].second)) ReleaseTree(go);
      } else if (auto* c = dynamic_cast<Component*>(o)) {
        GameObject* owner = c->owner_;
        CallOnDisable(c);
        routines_->StopOwnedBy(c);
        if (c->awake_) {
          c->awake_ = false;
          c->OnDestroy();
        }
        c->DisposeOwned();
        Delist(c);
        auto& comps = owner->components_;
        for (size_t k = 0; k < comps.size(); ++k)
          if (comps[k].get() == c) {
            // The object owns its components, so erasing the entry frees this one.
            comps.erase(comps.begin() + static_cast<std::ptrdiff_t>(k));
            break;
          }
      } else {
        delete o;  // a plain object handed to Destroy
      }
    }
  }
  // The queue keeps the larger block for the next frame's destructions.
  destroy_batch_.clear();
  if (destroy_queue_.capacity() < destroy_batch_.capacity()) destroy_queue_.swap(destroy_batch_);
}

void World::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  for (auto* m : modules_) m->ApplicationPause(paused);
  // Collected before any handler runs, since handlers may add or remove objects while objects_ is
  // being walked. The references are tested again below because an earlier handler may have
  // destroyed a later component.
  std::vector<Ref<Component>> all;
  for (auto& go : objects_)
    if (go->active_in_hierarchy_)
      for (auto& c : go->components_)
        if (c->enabled_ && c->awake_) all.emplace_back(c.get());
  for (auto& r : all)
    if (r) r->OnApplicationPause(paused);
}

// ---- threads -------------------------------------------------------------------------------------

void World::Post(std::function<void()> fn) {
  std::lock_guard lock(post_mutex_);
  posts_.push_back(std::move(fn));
}

void World::RunWorkerJob(std::function<void()> job) {
  {
    std::lock_guard lock(worker_mutex_);
    // Counted before the thread starts, so a wait for zero cannot slip through between the launch
    // and the job. The job must catch its own exceptions: one that leaves a thread ends the
    // program.
    ++workers_running_;
  }
  std::thread([this, job = std::move(job)] {
    job();
    // Held through the notification, so a waiting destructor cannot go on to destroy the condition
    // variable while it is being used.
    std::lock_guard lock(worker_mutex_);
    --workers_running_;
    worker_cv_.notify_all();
  }).detach();
}

void World::DrainPosts() {
  if (deterministic_workers_) {
    // Waiting for the jobs makes their posts run in this frame however fast the threads were.
    std::unique_lock lock(worker_mutex_);
    worker_cv_.wait(lock, [&] { return workers_running_ == 0; });
  }
  {
    std::lock_guard lock(post_mutex_);
    if (posts_.empty()) return;
    // Swapped out so the functions run without the lock. They may call Post themselves; those
    // posts wait for the next drain.
    posts_swap_.swap(posts_);
  }
  for (auto& fn : posts_swap_) fn();
  posts_swap_.clear();
}

std::vector<GameObject*> World::Roots() const {
  std::vector<GameObject*> out;
  if (Scene* s = scenes_->ActiveScene()) out.insert(out.end(), s->Roots().begin(), s->Roots().end());
  if (Scene* s = scenes_->PersistentScene()) out.insert(out.end(), s->Roots().begin(), s->Roots().end());
  return out;
}

// Glue used by the reactive headers.
void PostToMainThread(std::function<void()> fn) { World::Current().Post(std::move(fn)); }
void ScheduleUnscaled(double seconds, std::function<void()> fn) {
  World::Current().scheduler().Timer(seconds, std::move(fn), true);
}
void RunWorkerJob(std::function<void()> job) { World::Current().RunWorkerJob(std::move(job)); }
void LogUnobservedTaskFailure(const std::exception_ptr& e) {
  try {
    // Rethrowing is how the error held by an exception_ptr is read; both handlers log it and let
    // nothing escape.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    LogError(std::string("Task failed: ") + ex.what());
  } catch (...) {
    LogError("Task failed with an unknown error");
  }
}

}  // namespace platform

namespace platform {
MessageBroker& MessageBroker::Default() { return World::Current().broker(); }
}  // namespace platform
