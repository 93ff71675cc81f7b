// Where the truck stands against each stop point's guards, in the real game headless: a level played
// with the upgrades of a first play-through (three soldier squads of four, energy level 5) by tapping
// the action bar's four slots in turn, a tap every INTERVAL seconds, much as `tools/level_odds.sh` plays
// (its first tap comes INTERVAL after the start click, so single tries can end otherwise).
// At every point it prints where the truck stood 2 s after it came in (how far past the point along
// the track, its height) and how far it crept on while it stood, then each guard's distance from the
// truck at both moments against the reach of the guard's scan (`*` marks a guard that can reach it).
// Then the truck's hit points as each point clears and how the level ended. It taps where a bar of four
// slots has them: not for the tutorial level, whose bar hides the tank.
//
// Usage: bench_stop_places [LEVEL (6)] [SEED (1)] [INTERVAL (1.6)]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "combat/ai/unit_trigger.h"
#include "game_play.h"

using namespace platform;

namespace {

// The slots' centres on the 540x960 screen, origin bottom-left, as a script's `tap` takes them.
constexpr float kSlotX[] = {79.5f, 206.5f, 333.5f, 460.5f};
constexpr float kSlotY = 95.f;

float Reach(game::UnitBase* u) {
  auto* trigger = u->gameObject()->GetComponentInChildren<game::UnitTrigger>();
  return trigger ? trigger->Radius() : 0.f;
}

float Flat(const Vec3& a, const Vec3& b) { return glm::length(Vec3(a.x - b.x, 0, a.z - b.z)); }

}  // namespace

int main(int argc, char** argv) {
  const int level = argc > 1 ? std::atoi(argv[1]) : 6;
  if (level < 0) {
    std::fprintf(stderr, "usage: bench_stop_places [LEVEL] [SEED] [INTERVAL]\n");
    return 2;
  }
  EngineConfig cfg;
  cfg.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const double interval = argc > 3 ? std::atof(argv[3]) : 1.6;
  log::SetQuiet(true);
  PrefStore::Main().DeleteAll();
  PrefStore::Main().SetInt("LevelNumber", level);
  PrefStore::Main().SetInt("LevelEnergy", 5);
  PrefStore::Main().SetInt("soldierSquad", 3);
  PrefStore::Main().SetInt("soldierInSquad", 4);

  Engine engine(cfg);
  game::GameBootstrapper* boot = bench::Boot(engine);
  ui::Click(engine, "MainCanvas/StartPopup/Body/StartButton");
  const double start = engine.world().time().time;
  double nextTap = start + interval;
  int slot = 0;
  bool release = false;
  game::TrackPoint* seen = nullptr;
  double since = 0;
  bool printed = false;
  const auto truck = [] {
    auto* convoy = dynamic_cast<game::PlayerService*>(game::AllServices::Container().Single<game::IPlayerService>());
    return convoy ? convoy->Truck() : nullptr;
  };
  const auto report = [&](game::TrackPoint* p, const char* when) {
    const Vec3 at = truck()->transform()->Position();
    const Vec3 local = at - p->transform()->Position();
    std::printf("  %s: %.2f m past the point, %.2f m across, height %.2f, hp %d\n", when, local.z, local.x, at.y,
                truck()->CurrentHP());
    for (const auto& u : p->Units()) {
      if (!u || u->IsDie().Value()) continue;
      const float d = Flat(at, u->transform()->Position()), r = Reach(u.Get());
      std::printf("    %-8s %5.2f m (reach %4.1f)%s\n", u->gameObject()->name().c_str(), d, r, d <= r ? " *" : "");
    }
  };
  while (!boot->Machine()->IsActive<game::WinState>() && !boot->Machine()->IsActive<game::LoseState>() &&
         engine.world().time().time - start < 420) {
    const double now = engine.world().time().time;
    if (release) {
      engine.scripted().PointerUp({kSlotX[slot], kSlotY});
      slot = (slot + 1) % 4;
      release = false;
    } else if (now >= nextTap) {
      engine.scripted().PointerDown({kSlotX[slot], kSlotY});
      release = true;
      nextTap += interval;
    }
    if (game::TrackPoint* p = bench::PointWaiting(); p && truck()) {
      if (p != seen) {
        seen = p;
        since = now;
        printed = false;
        std::printf("%s at %.1f s\n", p->gameObject()->name().c_str(), now - start);
      }
      if (!printed && now - since >= 2) {
        report(p, "after 2 s");
        printed = true;
      }
      if (printed && now - since >= 12 && now - since < 12 + 1.0 / 120) report(p, "after 12 s");
    } else if (seen && seen->IsCleared()) {
      std::printf("  cleared after %.1f s, hp %d\n", now - since, truck() ? truck()->CurrentHP() : 0);
      seen = nullptr;
    }
    engine.Step();
  }
  const char* end = boot->Machine()->IsActive<game::WinState>()   ? "win"
                    : boot->Machine()->IsActive<game::LoseState>() ? "lose"
                                                                    : "timeout";
  std::printf("%s after %.1f s, hp %d\n", end, engine.world().time().time - start, truck() ? truck()->CurrentHP() : 0);
  return 0;
}
