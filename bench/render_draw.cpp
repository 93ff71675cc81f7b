// Frame cost with a window: 500 meshes (four kinds, eight colours), a track line, sparks, and 100
// widgets (50 images, 50 texts) plus an immediate-mode label, each frame stepped, drawn and presented;
// and the game itself at its first stop point, with the action bar's pictures, the tutorial's finger
// and a squad, a medic and the tank fighting the guards.
// Needs a display: run it under `xvfb-run -a` (scripts/bench.sh does) for Mesa's software GL.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/events/uni_message.h"
#include "game_play.h"
#include "platform/platform.h"
#include "platform/render/scene_draw.h"
#include "platform/render/window.h"

using namespace platform;

namespace {

struct FpsLabel : GuiBehaviour {
  int frames = 0;
  void OnGUI() override { gui::Label("FPS: " + std::to_string(++frames % 1000), {40, true}); }
};

void BuildScene(int meshes) {
  GameObject* cam = GameObject::Create("Main Camera");
  cam->transform()->SetPositionAndRotation({0, 14, -22}, math::Euler(32, 0, 0));
  cam->AddComponent<Camera>();
  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->SetRotation(math::Euler(50, -30, 0));
  sun->AddComponent<Light>();
  GameObject* ground = GameObject::Create("Ground");
  auto* g = ground->AddComponent<Ground>();
  g->color = {0.42f, 0.56f, 0.31f, 1.f};
  const MeshKind kinds[] = {MeshKind::Box, MeshKind::Sphere, MeshKind::Capsule, MeshKind::Cylinder};
  const Color colours[] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.3f, 0.9f}, {0.9f, 0.8f, 0.2f}, {0.3f, 0.8f, 0.3f},
                           {0.8f, 0.4f, 0.9f}, {0.9f, 0.5f, 0.1f}, {0.6f, 0.6f, 0.6f}, {0.2f, 0.8f, 0.8f}};
  for (int i = 0; i < meshes; ++i) {
    GameObject* go = GameObject::Create("Unit" + std::to_string(i));
    go->transform()->SetPosition({static_cast<float>(i % 25) * 1.2f - 15.f, 0.5f, static_cast<float>(i / 25) * 1.5f});
    go->transform()->SetLocalScale(Vec3(0.7f));
    auto* m = go->AddComponent<MeshRenderer>();
    m->mesh = kinds[i % 4];
    m->color = colours[(i / 4) % 8];
  }
  GameObject* track = GameObject::Create("Track");
  auto* line = track->AddComponent<LineRenderer>();
  line->alignment = LineAlignment::Ground;
  line->width = 0.8f;
  for (int i = 0; i < 50; ++i) line->positions.push_back({std::sin(static_cast<float>(i) * 0.3f) * 4.f, 0.f, static_cast<float>(i) - 5.f});
  GameObject* fx = GameObject::Create("Sparks");
  fx->transform()->SetPositionAndRotation({0, 2, 5}, math::Euler(-90, 0, 0));
  fx->AddComponent<ParticleSystem>()->emissionRate = 60;
}

// A screen canvas with 50 images, each with a text: 100 widgets.
void BuildHud() {
  GameObject* root = GameObject::Create("Hud");
  root->AddComponent<Canvas>();
  for (int i = 0; i < 50; ++i) {
    GameObject* b = GameObject::Create("Item" + std::to_string(i), root->transform());
    auto* rt = b->AddComponent<RectTransform>();
    rt->SetSizeDelta({180, 90});
    rt->SetAnchoredPosition({-450.f + static_cast<float>(i % 5) * 220.f, -850.f + static_cast<float>(i / 5) * 180.f});
    auto* img = b->AddComponent<Image>();
    img->color = {0.1f, 0.1f, 0.2f, 0.7f};
    if (i % 10 == 0) {
      img->imageType = ImageType::Filled;
      img->SetFillAmount(0.6f);
    }
    GameObject* label = GameObject::Create("Label", b->transform());
    auto* lrt = label->AddComponent<RectTransform>();
    lrt->SetAnchors({0, 0}, {1, 1});
    lrt->SetSizeDelta({0, 0});
    label->AddComponent<Text>()->text = "Item " + std::to_string(i);
  }
  GameObject::Create("Fps")->AddComponent<FpsLabel>();
}

struct WindowFixture {
  explicit WindowFixture(int meshes, bool hud) : engine(Config()) {
    BuildScene(meshes);
    if (hud) BuildHud();
    window = RenderModule::Get()->window();
    window->SetVsync(false);
    for (int i = 0; i < 5; ++i) window->Frame();
  }
  static EngineConfig Config() {
    EngineConfig c;
    c.headless = false;
    return c;
  }
  Engine engine;
  Window* window = nullptr;
};

void BM_WindowFrame(benchmark::State& state) {
  log::SetQuiet(true);
  WindowFixture f(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) f.window->Frame();
  state.counters["draw_calls"] = f.window->DrawCalls();
}
// 500 meshes and 100 widgets; the scene alone; the widgets alone; and an empty window (the cost of
// presenting a frame at all).
BENCHMARK(BM_WindowFrame)->Args({500, 1})->Args({500, 0})->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMillisecond);

// The first level in a window, from a fresh data folder: the start click, the drive to the first
// point, a squad, a medic and the tank ordered there; then every frame of the fight is measured.
void BM_GameFrame(benchmark::State& state) {
  log::SetQuiet(true);
  // The benchmark's own data folder (bench/support) is fresh: the first level, with its tutorial.
  PrefStore::Main().DeleteAll();
  Engine engine(WindowFixture::Config());
  Window* window = RenderModule::Get()->window();
  window->SetVsync(false);
  bench::Boot(engine);
  ui::Click(engine, "MainCanvas/StartPopup/Body/StartButton");
  engine.RunUntil([&] { return bench::PointWaiting() != nullptr; }, 60);
  game::PublishMessage(nullptr, game::MessageType::CreateSupports, game::SupportType::Newbie);
  game::PublishMessage(nullptr, game::MessageType::CreateSupports, game::SupportType::Healer);
  game::PublishMessage(nullptr, game::MessageType::CreateUltimate, game::UltimateType::Tank);
  engine.RunFor(1.5);  // they get out and close in
  for (int i = 0; i < 5; ++i) window->Frame();
  for (auto _ : state) window->Frame();
  state.counters["draw_calls"] = window->DrawCalls();
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond);

// The CPU side of the scene: culling and batching 500 renderers, building the line and particle
// triangles (no window needed).
void BM_CollectScene500(benchmark::State& state) {
  log::SetQuiet(true);
  Engine engine;
  BuildScene(500);
  engine.StepFrames(10);
  SceneDraw draw;
  for (auto _ : state) {
    draw.Collect(*Camera::main());
    benchmark::DoNotOptimize(draw.InstanceCount());
  }
  state.counters["instances"] = static_cast<double>(draw.InstanceCount());
  state.counters["batches"] = static_cast<double>(draw.Batches().size());
}
BENCHMARK(BM_CollectScene500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char cpu_only[] = "--benchmark_filter=CollectScene";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_render_draw: no display, so only the CPU side runs (run it under xvfb-run -a)\n");
    args.push_back(cpu_only);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
