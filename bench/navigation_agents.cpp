// Crowd cost: 200 and 500 agents with avoidance on one 100 x 100 m mesh with obstacles. Every agent
// gets a destination every fixed step, as units following the convoy do; the targets circle, so paths
// keep changing and agents keep crossing each other. One iteration is one 0.02 s frame with one fixed step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "level_blocks.h"
#include "platform/platform.h"

using namespace platform;

static void BM_CrowdFixedStep(benchmark::State& state) {
  log::SetQuiet(true);
  Engine engine;
  bench::Level(100, 40);
  GameObject::Create("Navigation")->AddComponent<NavMeshSurface>()->BuildNavMesh();

  Random& r = Rng();
  const int n = static_cast<int>(state.range(0));
  std::vector<NavMeshAgent*> agents;
  std::vector<float> phase;
  for (int i = 0; i < n; ++i) {
    GameObject* go = GameObject::Create("Unit");
    go->transform()->SetPosition({r.Range(-40.f, 40.f), 0, r.Range(-40.f, 40.f)});
    auto* a = go->AddComponent<NavMeshAgent>();
    a->SetAvoidancePriority(r.Range(40, 60));
    agents.push_back(a);
    phase.push_back(r.Range(0.f, 6.2831853f));
  }
  auto* nav = engine.Module<NavigationModule>();
  double t = 0;
  auto steer = rx::EveryFixedUpdate([&] {
    t += 0.02;
    for (int i = 0; i < n; ++i) {
      const float a = phase[static_cast<size_t>(i)] + static_cast<float>(t) * 0.2f;
      agents[static_cast<size_t>(i)]->SetDestination({30 * std::cos(a), 0, 30 * std::sin(a)});
    }
  });
  for (int i = 0; i < 100; ++i) engine.Step(0.02);  // paths planned, crowd moving

  double crowd_ms = 0;
  for (auto _ : state) {
    engine.Step(0.02);
    crowd_ms += nav->LastCrowdMilliseconds();
  }
  state.counters["crowd_ms"] = crowd_ms / static_cast<double>(state.iterations());
  state.counters["on_mesh"] = static_cast<double>(nav->CrowdAgentCount());
  steer.Dispose();
}
BENCHMARK(BM_CrowdFixedStep)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
