// Where the truck stands against each stop point's guards, in the real game headless: a level played
// with the upgrades of a first play-through (three soldier squads of four, energy level 5) by tapping
// the action bar's four slots in turn, a tap every INTERVAL seconds, much as `tools/level_odds.sh` plays
// (its first tap comes INTERVAL after the start click, so single tries can end otherwise). It taps
// where a bar of four slots has them: not for the tutorial level, whose bar hides the tank.
//
// At every point: where the truck stood 2 s after it came in (how far past the point along the track,
// across, its height, its hit points) and each guard's distance from it against the reach of the
// guard's scan and of its weapon (`fires` marks a guard whose weapon reaches the truck from where it
// stands; a guard that walks closes in by itself). When the point clears (or the level ends there):
// the truck's hit points, how far it moved while it stood, and the nearest each guard came.
//
// Usage: bench_stop_places [LEVEL (6)] [SEED (1)] [INTERVAL (1.6)]
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include <map>

#include "combat/ai/unit_trigger.h"
#include "combat/weapons/weapon_base.h"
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

float Range(game::UnitBase* u) {
  auto* weapon = u->gameObject()->GetComponentInChildren<game::WeaponBase>();
  return weapon ? weapon->Distance() : 0.f;
}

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
  bool placed = false;
  Vec3 place{};
  float moved = 0;
  std::map<std::string, float> nearest;
  const auto truck = [] {
    auto* convoy = dynamic_cast<game::PlayerService*>(game::AllServices::Container().Single<game::IPlayerService>());
    return convoy ? convoy->Truck() : nullptr;
  };
  // As the guards' weapons measure it: between the two objects' positions.
  const auto away = [&](game::UnitBase* u) { return glm::length(truck()->transform()->Position() - u->transform()->Position()); };
  const auto report = [&](game::TrackPoint* p) {
    const Vec3 local = place - p->transform()->Position();
    std::printf("  after 2 s: %.2f m past the point, %.2f m across, height %.2f, hp %d\n", local.z, local.x, place.y,
                truck()->CurrentHP());
    for (const auto& u : p->Units()) {
      if (!u || u->IsDie().Value()) continue;
      const float d = away(u.Get()), range = Range(u.Get());
      std::printf("    %-8s %5.2f m (scan %4.1f, weapon %4.1f)%s\n", u->gameObject()->name().c_str(), d, Reach(u.Get()),
                  range, d < range ? " fires" : "");
    }
  };
  const auto leave = [&](const char* how) {
    std::printf("  %s after %.1f s, hp %d, the truck moved %.2f m while it stood; nearest:", how,
                engine.world().time().time - since, truck() ? truck()->CurrentHP() : 0, moved);
    for (const auto& [name, d] : nearest) std::printf(" %s %.2f", name.c_str(), d);
    std::printf("\n");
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
        placed = false;
        moved = 0;
        nearest.clear();
        std::printf("%s at %.1f s\n", p->gameObject()->name().c_str(), now - start);
      }
      if (!placed && now - since >= 2) {
        place = truck()->transform()->Position();
        report(p);
        placed = true;
      }
      if (placed) {
        moved = std::max(moved, glm::length(truck()->transform()->Position() - place));
        for (const auto& u : p->Units())
          if (u && !u->IsDie().Value()) {
            auto [it, fresh] = nearest.try_emplace(u->gameObject()->name(), away(u.Get()));
            it->second = std::min(it->second, away(u.Get()));
          }
      }
    } else if (seen && seen->IsCleared()) {
      leave("cleared");
      seen = nullptr;
    }
    engine.Step();
  }
  if (seen && !seen->IsCleared()) leave("ended");
  const char* end = boot->Machine()->IsActive<game::WinState>()   ? "win"
                    : boot->Machine()->IsActive<game::LoseState>() ? "lose"
                                                                    : "timeout";
  std::printf("%s after %.1f s, hp %d\n", end, engine.world().time().time - start, truck() ? truck()->CurrentHP() : 0);
  return 0;
}
