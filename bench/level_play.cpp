// Headless time to play Level0 as the level tests do: from the start click to the win state, with
// the D key whenever the truck stands at a stop point, at the default 1/60 s frame. Reported as the
// game seconds played and as a multiple of real time (game seconds per wall-clock second). The second
// case also orders a soldier squad, a medic and the tank at every point (and so walks units on the
// navigation mesh behind the truck).
#include <benchmark/benchmark.h>

#include <chrono>

#include "framework/events/uni_message.h"
#include "game_play.h"

using namespace platform;

namespace {

using bench::Boot;
using bench::PointWaiting;

void PlayLevel0(benchmark::State& state, bool deploy) {
  log::SetQuiet(true);
  double game_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    PrefStore::Main().DeleteAll();
    Engine engine;
    game::GameBootstrapper* boot = Boot(engine);
    ui::Click(engine, "MainCanvas/StartPopup/Body/StartButton");
    const double start = engine.world().time().time;
    const auto wall = std::chrono::steady_clock::now();
    game::TrackPoint* ordered = nullptr;
    while (!boot->Machine()->IsActive<game::WinState>() && engine.world().time().time - start < 300) {
      if (game::TrackPoint* p = PointWaiting()) {
        if (deploy && p != ordered) {
          ordered = p;
          game::PublishMessage(nullptr, game::MessageType::CreateSupports, game::SupportType::Newbie);
          game::PublishMessage(nullptr, game::MessageType::CreateSupports, game::SupportType::Healer);
          game::PublishMessage(nullptr, game::MessageType::CreateUltimate, game::UltimateType::Tank);
          for (int i = 0; i < 60; ++i) engine.Step();  // they get out before the guards fall
        }
        engine.scripted().PressKey(Key::D);
      }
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
void BM_PlayLevel0(benchmark::State& state) { PlayLevel0(state, false); }
void BM_PlayLevel0WithSquads(benchmark::State& state) { PlayLevel0(state, true); }
BENCHMARK(BM_PlayLevel0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlayLevel0WithSquads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
