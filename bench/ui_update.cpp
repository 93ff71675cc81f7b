// Headless UI cost: a frame with 100 widgets (layout and pointer handling included), a hit test, a
// full layout pass, the UI dump and a button search by a path of many "**".
#include <benchmark/benchmark.h>

#include <string>

#include "platform/platform.h"

using namespace platform;

namespace {

// A screen canvas with 50 buttons (image + label) in a grid: 100 widgets besides the canvas, plus a
// filled bar on every tenth button.
GameObject* BuildScreen() {
  GameObject* root = GameObject::Create("Hud");
  root->AddComponent<Canvas>();
  root->AddComponent<RectTransform>();
  for (int i = 0; i < 50; ++i) {
    GameObject* b = GameObject::Create("Button" + std::to_string(i), root->transform());
    auto* rt = b->AddComponent<RectTransform>();
    rt->SetSizeDelta({180, 90});
    rt->SetAnchoredPosition({-450.f + static_cast<float>(i % 5) * 220.f, -850.f + static_cast<float>(i / 5) * 180.f});
    b->AddComponent<Image>();
    b->AddComponent<Button>()->OnClick([] {});
    GameObject* label = GameObject::Create("Label", b->transform());
    auto* lrt = label->AddComponent<RectTransform>();
    lrt->SetAnchors({0, 0}, {1, 1});
    lrt->SetSizeDelta({0, 0});
    label->AddComponent<Text>()->text = "Item " + std::to_string(i);
  }
  return root;
}

struct Fixture {
  Fixture() {
    log::SetQuiet(true);
    root = BuildScreen();
    engine.StepFrames(2);
  }
  Engine engine;
  GameObject* root = nullptr;
};

void BM_HeadlessFrame100Widgets(benchmark::State& state) {
  Fixture f;
  int i = 0;
  for (auto _ : state) {
    // A tap every 30 frames, as a player would.
    if (++i % 30 == 0) f.engine.scripted().PointerDown({270, 480});
    if (i % 30 == 1) f.engine.scripted().PointerUp({270, 480});
    f.engine.Step();
  }
}
BENCHMARK(BM_HeadlessFrame100Widgets);

void BM_EmptyHeadlessFrame(benchmark::State& state) {
  log::SetQuiet(true);
  Engine engine;
  for (auto _ : state) engine.Step();
}
BENCHMARK(BM_EmptyHeadlessFrame);

void BM_HitTest100Widgets(benchmark::State& state) {
  Fixture f;
  UiModule* ui = UiModule::Get();
  float x = 0;
  for (auto _ : state) {
    x = x > 540 ? 0 : x + 7;
    benchmark::DoNotOptimize(ui->ButtonAt({x, 480}));
  }
}
BENCHMARK(BM_HitTest100Widgets);

void BM_LayoutAll100Widgets(benchmark::State& state) {
  Fixture f;
  UiModule* ui = UiModule::Get();
  for (auto _ : state) ui->LayoutAll();
}
BENCHMARK(BM_LayoutAll100Widgets);

void BM_DumpUi100Widgets(benchmark::State& state) {
  Fixture f;
  UiModule* ui = UiModule::Get();
  for (auto _ : state) benchmark::DoNotOptimize(ui->Dump());
}
BENCHMARK(BM_DumpUi100Widgets);

// A click path of N "**" before a name no button has: the search visits every widget, each against
// every pattern segment.
void BM_FindButtonDoubleStars(benchmark::State& state) {
  Fixture f;
  UiModule* ui = UiModule::Get();
  std::string pattern = "Hud/";
  for (int64_t i = 0; i < state.range(0); ++i) pattern += "**/";
  pattern += "NoSuchButton";
  for (auto _ : state) benchmark::DoNotOptimize(ui->FindButton(pattern));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindButtonDoubleStars)->Arg(150)->Arg(200)->Arg(2000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
