// The real game in a benchmark: the start scene booted to the start popup, and the stop point the
// truck waits at.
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
#include "platform/platform.h"
#include "ui/popup.h"

namespace bench {

// Loads the start scene and runs until the start popup waits for its click.
inline game::GameBootstrapper* Boot(platform::Engine& engine) {
  engine.world().scenes().LoadScene("Start");
  game::GameBootstrapper* boot = nullptr;
  for (auto* root : engine.world().Roots())
    if (auto* b = root->GetComponentInChildren<game::GameBootstrapper>()) boot = b;
  engine.RunUntil([&] { return boot->Machine()->IsActive<game::GameReadyState>() && !boot->Curtain()->Body()->activeSelf(); }, 5);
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

}  // namespace bench
