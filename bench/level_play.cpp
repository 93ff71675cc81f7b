// Headless time to play Level0 as the level tests do: from the start click to the win state, with
// the D key whenever the truck stands at a stop point, at the default 1/60 s frame. Reported as the
// game seconds played and as a multiple of real time (game seconds per wall-clock second).
#include <benchmark/benchmark.h>

#include <chrono>

#include "combat/units/unit_kinds.h"
#include "framework/game_bootstrapper.h"
#include "framework/services/all_services.h"
#include "framework/services/later_services.h"
#include "framework/states/game_states.h"
#include "level/level.h"
#include "level/level_factory.h"
#include "level/player_service.h"
#include "level/track/track_point.h"
#include "level/truck/truck_mover.h"
#include "platform/platform.h"
#include "ui/popup.h"

using namespace platform;

namespace {

game::GameBootstrapper* Boot(Engine& engine) {
  engine.world().scenes().LoadScene("Start");
  game::GameBootstrapper* boot = nullptr;
  for (auto* root : engine.world().Roots())
    if (auto* b = root->GetComponentInChildren<game::GameBootstrapper>()) boot = b;
  engine.RunUntil([&] { return boot->Machine()->IsActive<game::GameReadyState>() && !boot->Curtain()->Body()->activeSelf(); }, 5);
  return boot;
}

bool TruckAtAPoint() {
  auto* factory = dynamic_cast<game::LevelFactory*>(game::AllServices::Container().Single<game::ILevelFactory>());
  auto* convoy = dynamic_cast<game::PlayerService*>(game::AllServices::Container().Single<game::IPlayerService>());
  game::Level* level = factory ? factory->Current() : nullptr;
  if (!level || !convoy || !convoy->Truck()) return false;
  auto* mover = convoy->Truck()->gameObject()->GetComponent<game::TruckMover>();
  if (!mover || mover->IsMoving().Value()) return false;
  for (auto* p : level->gameObject()->GetComponentsInChildren<game::TrackPoint>(true))
    if (p->IsReached() && !p->IsCleared()) return true;
  return false;
}

void BM_PlayLevel0(benchmark::State& state) {
  log::SetQuiet(true);
  double game_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    PrefStore::Main().DeleteAll();
    Engine engine;
    game::GameBootstrapper* boot = Boot(engine);
    ui::Click(engine, "MainCanvas/StartPopup/Body/StartButton");
    const double start = engine.world().time().time;
    const auto wall = std::chrono::steady_clock::now();
    while (!boot->Machine()->IsActive<game::WinState>() && engine.world().time().time - start < 300) {
      if (TruckAtAPoint()) engine.scripted().PressKey(Key::D);
      engine.Step();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    state.SetIterationTime(seconds);
    wall_seconds += seconds;
    game_seconds += engine.world().time().time - start;
  }
  state.counters["game_s"] = game_seconds / static_cast<double>(state.iterations());
  state.counters["x_realtime"] = game_seconds / wall_seconds;
}
BENCHMARK(BM_PlayLevel0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
