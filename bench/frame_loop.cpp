// Cost of one headless frame with many idle components, components with an Update, and value
// watchers; and heap allocations per steady-state frame (target: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace {
std::atomic<long> g_allocs{0};
}

// Counting replacement of the global allocator (malloc underneath, so free is the right release).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace platform;

namespace {

class IdleComponent : public Component {};
class Ticking : public Component {
 public:
  void Update() override { ++ticks; }
  long ticks = 0;
};

// Builds n objects with one component each, warms up, then measures frames.
template <class C>
void RunFrames(benchmark::State& state, int objects, int watchers) {
  log::SetQuiet(true);
  Engine engine;
  for (int i = 0; i < objects; ++i) GameObject::Create("o")->AddComponent<C>();
  std::vector<std::unique_ptr<ObservableValue<int>>> values;
  long reports = 0;
  for (int i = 0; i < watchers; ++i) {
    values.push_back(std::make_unique<ObservableValue<int>>(0));
    rx::WatchValue<int>(*values.back(), [&](const int&) { ++reports; });
  }
  engine.StepFrames(10);
  long frames = 0;
  const long before = g_allocs.load();
  for (auto _ : state) {
    if (!values.empty()) values[static_cast<size_t>(frames) % values.size()]->SetValue(static_cast<int>(frames));
    engine.Step();
    ++frames;
  }
  const long allocs = g_allocs.load() - before;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
  benchmark::DoNotOptimize(reports);
}

void BM_IdleComponents(benchmark::State& s) { RunFrames<IdleComponent>(s, static_cast<int>(s.range(0)), 0); }
void BM_UpdatingComponents(benchmark::State& s) { RunFrames<Ticking>(s, static_cast<int>(s.range(0)), 0); }
void BM_ValueWatchers(benchmark::State& s) { RunFrames<IdleComponent>(s, 0, static_cast<int>(s.range(0))); }

BENCHMARK(BM_IdleComponents)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatingComponents)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValueWatchers)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
