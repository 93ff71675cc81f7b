// Time to build the navigation mesh of a 200 x 200 m level with 200 obstacles (tiled, all cores).
#include <benchmark/benchmark.h>

#include "level_blocks.h"
#include "platform/platform.h"

using namespace platform;

static void BM_NavMeshBuild200x200(benchmark::State& state) {
  log::SetQuiet(true);
  Engine engine;
  bench::Level(200, 200);
  auto* surface = GameObject::Create("Navigation")->AddComponent<NavMeshSurface>();
  for (auto _ : state) {
    if (!surface->BuildNavMesh()) state.SkipWithError("build failed");
  }
  state.counters["tiles"] = surface->TileCount();
  state.counters["polygons"] = surface->PolygonCount();
}
BENCHMARK(BM_NavMeshBuild200x200)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
