// Query and step costs with 500 units: each unit is a kinematic body with a capsule, as navigation units
// are. BM_Overlaps500 runs the 500 sphere overlaps of one fixed step (radius 6, unit layers, 20-slot
// buffers, as the target scans do); BM_FixedStep500 is one fixed step with every unit moved by code.
#include <benchmark/benchmark.h>

#include <vector>

#include "level_blocks.h"
#include "platform/platform.h"

using namespace platform;

namespace {
struct Field {
  Engine engine;
  std::vector<GameObject*> units;
  Field() {
    log::SetQuiet(true);
    bench::Level(100, 40);
    Random& r = Rng();
    for (int i = 0; i < 500; ++i) {
      GameObject* go = GameObject::Create("Unit");
      go->SetLayer(layers::FromName(i % 2 ? "PlayerUnit" : "EnemyUnit"));
      go->transform()->SetPosition({r.Range(-45.f, 45.f), 1, r.Range(-45.f, 45.f)});
      auto* rb = go->AddComponent<Rigidbody>();
      rb->SetKinematic(true);
      rb->SetUseGravity(false);
      auto* c = go->AddComponent<CapsuleCollider>();
      c->SetRadius(0.4f);
      c->SetHeight(2);
      units.push_back(go);
    }
    // Stop-point triggers along a track.
    for (int i = 0; i < 5; ++i) {
      GameObject* t = GameObject::Create("Point");
      t->SetLayer(layers::FromName("Trigger"));
      t->transform()->SetPosition({-40.f + 20.f * i, 1, 0});
      auto* b = t->AddComponent<BoxCollider>();
      b->SetSize({8, 2, 8});
      b->SetTrigger(true);
    }
    engine.Step(0.02);
  }
};
}  // namespace

static void BM_Overlaps500(benchmark::State& state) {
  Field f;
  const uint32_t mask = LayerMask::Of({"PlayerUnit", "EnemyUnit"});
  Collider* buf[20];
  int64_t found = 0;
  for (auto _ : state)
    for (GameObject* u : f.units) found += Physics::OverlapSphere(u->transform()->Position(), 6.f, buf, mask);
  state.counters["per_overlap_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 500, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["avg_found"] = static_cast<double>(found) / static_cast<double>(state.iterations() * 500);
}
BENCHMARK(BM_Overlaps500)->Unit(benchmark::kMillisecond);

static void BM_FixedStep500(benchmark::State& state) {
  Field f;
  float dir = 0.01f;
  for (auto _ : state) {
    for (GameObject* u : f.units) u->transform()->Translate({dir, 0, 0});
    dir = -dir;
    f.engine.Step(0.02);
  }
}
BENCHMARK(BM_FixedStep500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
