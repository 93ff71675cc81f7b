// A pitched battle on the real combat code, headless and without drawing: N units (half per side) in two
// groups 40 m apart on flat ground (x = -20 and +20, spread 10 m in x and 60 m in z). Each unit scans
// every 0.5 s for the nearest enemy within 15 m (UnitTrigger), marches toward the other side while it
// sees none (UnitMover on the navigation mesh), closes in to 10 m and fires once a second (AIController,
// Pistol) a pooled bullet that flies 0.5 s and deals 10 damage (SimpleBullet, BulletFacrory); units have
// 100 hit points and leave when they die. 1,200 frames of 1/60 s with the 0.02 s physics step.
//
// Prints, per N, the median over the runs of the wall time per frame, the crowd update's share (Detour),
// the kills, the units left on each side, how many pairs of units overlap (discs closer than their
// radii allow, by more than 5 cm; the mean of a sample every 20 frames, taken outside the timing), the
// heap allocations per frame over the last 600 frames and the agents walking per crowd step (those
// the crowd updates; resting ones are left out). Bullet's share is read with perf (see the
// README). Usage: bench_battle [runs=5] [N ...]; pin to one core with taskset -c 0. With
// BENCH_BATTLE_EACH set in the environment it also prints every run's line, seed first, to compare
// battles seed by seed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "combat/ai/ai_controller.h"
#include "combat/ai/unit_trigger.h"
#include "combat/bullets/bullet_factory.h"
#include "combat/units/unit_kinds.h"
#include "combat/units/unit_mover.h"
#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/services/all_services.h"
#include "framework/services/asset_provider.h"
#include "platform/platform.h"

namespace {
std::atomic<long long> g_allocations{0};
}

// Counting replacement of the global allocator (malloc underneath, so free is the right release).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using nlohmann::json;
using platform::Vec3;
namespace fs = std::filesystem;

constexpr int kFrames = 1200;
constexpr double kFrame = 1.0 / 60;

void Write(const fs::path& root, const std::string& path, const json& j) {
  fs::create_directories((root / (path + ".json")).parent_path());
  std::ofstream(root / (path + ".json")) << j.dump(1);
}

json UnitTemplate(const char* layer, const char* clan, const char* enemies) {
  return {{"name", "Unit"},
          {"layer", layer},
          {"components",
           {{{"type", "UnitGaz"}, {"currentHP", 100}, {"maxHP", 100}, {"_unitType", "Soldier"}, {"_clan", clan}},
            {{"type", "UnitMover"}},
            {{"type", "NavMeshAgent"}, {"speed", 3.5}, {"acceleration", 12}, {"radius", 0.4}, {"height", 1.8},
             {"stoppingDistance", 0.5}},
            {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
            {{"type", "CapsuleCollider"}, {"center", {0, 0.9, 0}}, {"radius", 0.4}, {"height", 1.8}},
            {{"type", "AIController"}, {"_weaponPoint", "Hand"}, {"_weapon", "Gun"}, {"_unitTrigger", "Eyes#UnitTrigger"}}}},
          {"children",
           {{{"name", "Hand"}, {"transform", {{"position", {0.3, 1.1, 0.3}}}}},
            {{"name", "Eyes"},
             {"components",
              {{{"type", "UnitTrigger"}, {"_layerMask", {enemies}}, {"_radius", 15}, {"_updateFrequency", 0.5}}}}},
            {{"template", "Battle/Gun"}, {"name", "Gun"}}}}};
}

fs::path WriteResources() {
  const fs::path root = fs::temp_directory_path() / ("convoy-battle-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Settings");
  for (const char* settings : {"Layers.json", "Physics.json"})
    fs::copy_file(fs::path(CONVOY_DEFAULT_DATA_DIR) / "Resources/Settings" / settings, root / "Settings" / settings);
  Write(root, "Battle/Bullet", {{"name", "Bullet"},
                                {"layer", "Bullet"},
                                {"components", {{{"type", "SimpleBullet"}, {"_duration", 0.5}, {"_curve", 0}}}}});
  Write(root, "Battle/Bullets/Simple", {{"$type", "BulletSettings"}, {"_type", "Simple"}, {"_template", "Battle/Bullet"}});
  Write(root, "Battle/Gun", {{"name", "Gun"},
                             {"components",
                              {{{"type", "Pistol"}, {"_bulletPoint", "Muzzle"}, {"_damage", 10}, {"_cooldownShot", 1.0},
                                {"_distance", 10}, {"_maxMagazine", 1000000000}, {"_bulletType", "Simple"}}}},
                             {"children", {{{"name", "Muzzle"}, {"transform", {{"position", {0, 0, 0.5}}}}}}}});
  Write(root, "Battle/Red", UnitTemplate("PlayerUnit", "Player", "EnemyUnit"));
  Write(root, "Battle/Blue", UnitTemplate("EnemyUnit", "Enemy", "PlayerUnit"));
  return root;
}

struct Fighter {
  platform::Ref<game::UnitBase> unit;
  platform::Ref<game::UnitMover> mover;
  float goalX = 0;
  bool seen = false, marching = false;
};

struct RunResult {
  double msPerFrame = 0, crowdMsPerFrame = 0, allocationsPerFrame = 0, overlaps = 0, walkers = 0;
  double kills = 0, redLeft = 0, blueLeft = 0;
};

constexpr float kUnitRadius = 0.4f;
constexpr int kOverlapSample = 20;

// Pairs of live units whose discs overlap by more than 5 cm.
int Overlaps(const std::vector<Fighter>& fighters, std::vector<Vec3>& at) {
  at.clear();
  for (const Fighter& f : fighters)
    if (f.unit && !f.unit->IsDie().Value()) at.push_back(f.unit->transform()->Position());
  constexpr float reach = 2 * kUnitRadius - 0.05f;
  int pairs = 0;
  for (size_t i = 0; i < at.size(); ++i)
    for (size_t j = i + 1; j < at.size(); ++j) {
      const float dx = at[i].x - at[j].x, dz = at[i].z - at[j].z;
      pairs += dx * dx + dz * dz < reach * reach;
    }
  return pairs;
}

RunResult Battle(int n, unsigned seed) {
  // The services outlive the engine, whose objects let go of them as they are destroyed.
  game::EventBus bus;
  game::AssetProvider assets;
  game::BulletFacrory factory("Battle/Bullets", &assets, &bus);
  platform::EngineConfig config;
  config.seed = seed;
  platform::Engine engine(config);
  auto& services = game::AllServices::Container();
  services.RegisterSingle<game::IEventBus>(&bus);
  services.RegisterSingle<game::IAssetProvider>(&assets);
  services.RegisterSingle<game::IBulletFactory>(&factory);
  bus.BroadcastLevelLoaded();

  auto* level = platform::GameObject::Create("Level");
  auto* surface = level->AddComponent<platform::NavMeshSurface>();
  surface->layerMask = platform::LayerMask::Of({"Ground"});
  auto* ground = platform::GameObject::Create("Ground", level->transform());
  ground->SetLayer(platform::layers::FromName("Ground"));
  ground->transform()->SetPosition({0, -0.5f, 0});
  ground->AddComponent<platform::BoxCollider>()->SetSize({120, 1, 120});
  surface->BuildNavMesh();

  platform::Random& r = platform::Rng();
  std::vector<Fighter> fighters(static_cast<size_t>(n));
  std::vector<platform::Subscription> subs;
  const platform::Template* red = platform::Resources::RequireTemplate("Battle/Red");
  const platform::Template* blue = platform::Resources::RequireTemplate("Battle/Blue");
  for (int i = 0; i < n; ++i) {
    const bool isRed = i % 2 == 0;
    const float side = isRed ? -20.f : 20.f;
    const Vec3 at{side + r.Range(-5.f, 5.f), 0, r.Range(-30.f, 30.f)};
    auto* go = platform::Instantiate(isRed ? *red : *blue, at);
    go->transform()->SetRotation(platform::math::LookRotation(Vec3(isRed ? 1.f : -1.f, 0, 0)));
    Fighter& f = fighters[static_cast<size_t>(i)];
    f.unit.Reset(go->GetComponent<game::UnitBase>());
    f.mover.Reset(go->GetComponent<game::UnitMover>());
    f.goalX = -side * 2;
    f.unit->SetCanAttack(true);
    go->GetComponent<game::AIController>()->Trigger()->OnTriggeredEvent.Subscribe([&f](game::ITakeDamage*) {
      f.seen = true;
      f.marching = false;  // the controller now steers or has stopped
    });
  }
  int kills = 0;
  subs.push_back(game::ReceiveMessage(game::MessageType::UnitDie, [&](const game::UniMessage& m) {
    ++kills;
    if (m.Sender()) platform::Destroy(m.Sender()->gameObject());  // the dead leave
  }));
  // March on while nothing is in sight, checked at the scan period.
  subs.push_back(platform::rx::Interval(0.5, [&] {
    for (Fighter& f : fighters) {
      if (!f.unit || f.unit->IsDie().Value()) continue;
      if (!f.seen && !f.marching) {
        f.mover->StartMove(Vec3(f.goalX, 0, f.unit->transform()->Position().z));
        f.marching = true;
      }
      f.seen = false;
    }
  }));

  auto* nav = engine.Module<platform::NavigationModule>();
  double crowdMs = 0, walkers = 0, steps = 0;
  subs.push_back(platform::rx::EveryFixedUpdate([&] {
    crowdMs += nav->LastCrowdMilliseconds();
    walkers += nav->LastWalkingAgents();
    ++steps;
  }));
  engine.Step(kFrame);  // everything awake and started

  long long allocationsAtHalf = 0;
  std::vector<Vec3> positions;
  positions.reserve(fighters.size());
  long long overlaps = 0;
  double seconds = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    if (frame == kFrames / 2) allocationsAtHalf = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    engine.Step(kFrame);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (frame % kOverlapSample == 0) overlaps += Overlaps(fighters, positions);
  }
  RunResult out;
  out.allocationsPerFrame = static_cast<double>(g_allocations.load() - allocationsAtHalf) / (kFrames / 2);
  out.overlaps = static_cast<double>(overlaps) / (kFrames / kOverlapSample);
  out.msPerFrame = seconds * 1000 / kFrames;
  out.crowdMsPerFrame = crowdMs / kFrames;
  out.walkers = walkers / std::max(steps, 1.0);
  out.kills = kills;
  for (size_t i = 0; i < fighters.size(); ++i)
    if (fighters[i].unit && !fighters[i].unit->IsDie().Value()) ++(i % 2 == 0 ? out.redLeft : out.blueLeft);
  for (auto& s : subs) s.Dispose();
  services.RegisterSingle<game::IBulletFactory>(nullptr);
  services.RegisterSingle<game::IAssetProvider>(nullptr);
  services.RegisterSingle<game::IEventBus>(nullptr);
  return out;
}

template <class F>
double Median(std::vector<RunResult> v, F field) {
  std::sort(v.begin(), v.end(), [&](const RunResult& a, const RunResult& b) { return field(a) < field(b); });
  return field(v[v.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  platform::log::SetQuiet(true);
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {50, 100, 200, 400};
  const bool each = std::getenv("BENCH_BATTLE_EACH") != nullptr;
  const fs::path root = WriteResources();
  platform::Resources::SetRoot(root.string());
  std::printf("%6s %10s %14s %7s %10s %9s %13s %8s\n", "units", "ms/frame", "crowd ms/frame", "kills", "left r:b",
              "overlaps", "allocs/frame", "walkers");
  for (int n : counts) {
    std::vector<RunResult> results;
    for (int i = 0; i < runs; ++i) {
      const unsigned seed = 12345u + static_cast<unsigned>(i);
      results.push_back(Battle(n, seed));
      if (each) {
        const RunResult& x = results.back();
        std::printf("  seed %u: %d units %.3f ms, %.0f kills, %.0f:%.0f left, %.1f overlaps, %.1f walkers\n", seed, n,
                    x.msPerFrame, x.kills, x.redLeft, x.blueLeft, x.overlaps, x.walkers);
      }
    }
    auto median = [&](double RunResult::*field) {
      return Median(results, [field](const RunResult& x) { return x.*field; });
    };
    std::printf("%6d %10.3f %14.3f %7.0f %6.0f:%-3.0f %9.1f %13.1f %8.1f\n", n, median(&RunResult::msPerFrame),
                median(&RunResult::crowdMsPerFrame), median(&RunResult::kills), median(&RunResult::redLeft),
                median(&RunResult::blueLeft), median(&RunResult::overlaps), median(&RunResult::allocationsPerFrame),
                median(&RunResult::walkers));
    std::fflush(stdout);
  }
  fs::remove_all(root);
  return 0;
}
