/*
 * Builds a world with its modules and steps it frame by frame. The constructor makes the engine
 * current, then sets the seed, clock and input before any factory runs, so modules can rely on
 * them. Engines nest: each remembers the one current before it and restores that on destruction.
 */
#include "platform/core/engine.h"

#include <algorithm>

#include "platform/core/types.h"

namespace platform {

namespace {
std::vector<ModuleFactory>& Factories() {
  // Created on first use, so factories can register during static initialisation in any order, and
  // never freed, so the list also outlasts static destruction.
  static std::vector<ModuleFactory>* f = new std::vector<ModuleFactory>();
  return *f;
}
Engine* g_engine = nullptr;
}  // namespace

void RegisterModuleFactory(ModuleFactory f) { Factories().push_back(std::move(f)); }

Engine& Engine::Current() { return *g_engine; }
Engine* Engine::CurrentOrNull() { return g_engine; }

Engine::Engine(EngineConfig config) : config_(std::move(config)) {
  previous_ = g_engine;
  g_engine = this;
  world_ = std::make_unique<World>();
  world_->random().Seed(config_.seed);
  if (config_.virtual_clock) world_->SetClock(std::make_unique<VirtualClock>());
  world_->SetDeterministicWorkers(config_.headless);
  world_->input().SetSource(&scripted_);
  auto factories = Factories();
  // Sorts a copy; factories of equal order keep their registration order.
  std::stable_sort(factories.begin(), factories.end(), [](auto& a, auto& b) { return a.order < b.order; });
  try {
    for (auto& f : factories)
      if (auto m = f.make(*this)) {
        // The world gets a plain pointer; modules_ owns the module, so the world must go first.
        world_->AddModule(m.get());
        modules_.push_back(std::move(m));
      }
  } catch (...) {
    // A piece that cannot start (no window) leaves no half-made engine current.
    world_.reset();
    while (!modules_.empty()) modules_.pop_back();
    // A throwing constructor never gets its destructor run, so the previous engine is restored
    // here.
    g_engine = previous_;
    throw;
  }
}

Engine::~Engine() {
  // Objects die first (their engine parts talk to the modules), then the modules, newest first.
  world_.reset();
  while (!modules_.empty()) modules_.pop_back();
  if (g_engine == this) g_engine = previous_;
}

void Engine::Step() { Step(config_.frame_dt); }
void Engine::Step(double dt) { world_->Step(dt); }
void Engine::StepFrames(int n) {
  for (int i = 0; i < n; ++i) Step();
}
void Engine::RunFor(double seconds) {
  // The small margin absorbs rounding, so one second at 1/60 does not take a 61st step when the
  // sum lands just short.
  const double end = world_->time().unscaled_time + seconds - 1e-9;
  while (world_->time().unscaled_time < end) Step();
}
bool Engine::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
  const double end = world_->time().unscaled_time + maxSeconds;
  // The condition is tested before the first step and again after the last, so one that already
  // holds runs no frame.
  while (!pred()) {
    if (world_->time().unscaled_time >= end) return false;
    Step();
  }
  return true;
}

}  // namespace platform
