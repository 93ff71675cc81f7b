// The engine: a world plus every engine piece (physics, navigation, drawing, UI...) as world modules.
// The app, the tests and the benchmarks all build one of these; headless, nothing is drawn but every
// piece keeps its state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/input/input.h"

namespace platform {

struct EngineConfig {
  bool headless = true;
  int width = 540;  // window size in pixels (the UI is laid out for it headless too)
  int height = 960;
  uint64_t seed = 12345;
  double frame_dt = 1.0 / 60.0;  // the virtual clock's frame time
  bool virtual_clock = true;     // drive the wall clock from game time (headless runs)
  std::string title = "Convoy";
};

class Engine;

// Engine pieces register a factory; the engine makes them in ascending `order` for every instance.
struct ModuleFactory {
  int order = 0;
  std::string name;
  std::function<std::unique_ptr<WorldModule>(Engine&)> make;
};
void RegisterModuleFactory(ModuleFactory f);

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static Engine* CurrentOrNull();

  const EngineConfig& config() const { return config_; }
  World& world() { return *world_; }
  ScriptedInput& scripted() { return scripted_; }
  bool headless() const { return config_.headless; }

  // One frame of the virtual clock (or of `dt` seconds).
  void Step();
  void Step(double dt);
  void StepFrames(int n);
  // Runs until `seconds` of unscaled time have passed.
  void RunFor(double seconds);
  // Runs frames until pred() holds or `maxSeconds` pass; true if it held.
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds);

  template <class T>
  T* Module() const {
    for (auto& m : modules_)
      if (auto* t = dynamic_cast<T*>(m.get())) return t;
    return nullptr;
  }

 private:
  EngineConfig config_;
  std::unique_ptr<World> world_;
  ScriptedInput scripted_;
  std::vector<std::unique_ptr<WorldModule>> modules_;
  Engine* previous_ = nullptr;
};

}  // namespace platform

#define CONVOY_WORLD_MODULE(ORDER, NAME, EXPR)                                                 \
  [[maybe_unused]] static const bool CONVOY_CONCAT(convoy_module_, __COUNTER__) = [] {        \
    ::platform::RegisterModuleFactory({ORDER, NAME, [](::platform::Engine& engine) EXPR});     \
    return true;                                                                               \
  }()
