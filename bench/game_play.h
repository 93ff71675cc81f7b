// Driving the real game headless in benchmarks: boot from the start scene and find the stop point
// the truck waits at (where the D key clears the guards).
#pragma once

#include "combat/units/unit_kinds.h"
#include "framework/game_bootstrapper.h"
#include "framework/services/all_services.h"
#include "framework/services/later_services.h"
#include "framework/states/game_states.h"
#include "level/level.h"
#include "level/level_factory.h"
#include "level/player_service.h"
#include "level/track/track_point.h"
#include "level/truck/truck_mover.h"
#include "ui/popup.h"
#include "platform/platform.h"

namespace bench {

// Waits until the level's start screen takes clicks (the state is ready and the curtain is gone).
inline bool WaitForStartScreen(platform::Engine& engine, game::GameBootstrapper* boot, double seconds = 5) {
  return engine.RunUntil([&] { return boot->Machine()->IsActive<game::GameReadyState>() && !boot->Curtain()->Body()->activeSelf(); }, seconds);
}

// Loads the start scene and waits until the start screen is up.
inline game::GameBootstrapper* Boot(platform::Engine& engine) {
  engine.world().scenes().LoadScene("Start");
  game::GameBootstrapper* boot = nullptr;
  for (auto* root : engine.world().Roots())
    if (auto* b = root->GetComponentInChildren<game::GameBootstrapper>()) boot = b;
  WaitForStartScreen(engine, boot);
  return boot;
}

// The point the truck stands at, or nullptr.
inline game::TrackPoint* PointWaiting() {
  auto* factory = dynamic_cast<game::LevelFactory*>(game::AllServices::Container().Single<game::ILevelFactory>());
  auto* convoy = dynamic_cast<game::PlayerService*>(game::AllServices::Container().Single<game::IPlayerService>());
  game::Level* level = factory ? factory->Current() : nullptr;
  if (!level || !convoy || !convoy->Truck()) return nullptr;
  auto* mover = convoy->Truck()->gameObject()->GetComponent<game::TruckMover>();
  if (!mover || mover->IsMoving().Value()) return nullptr;
  for (auto* p : level->gameObject()->GetComponentsInChildren<game::TrackPoint>(true))
    if (p->IsReached() && !p->IsCleared()) return p;
  return nullptr;
}

// The D key hurts swat units only: the point's other guards (towers) take the same damage directly.
inline void HurtOtherGuards(game::TrackPoint* p) {
  for (const auto& u : p->Units())
    if (u && !dynamic_cast<game::UnitSwat*>(u.Get())) u->TakeDamage(200);
}

}  // namespace bench
