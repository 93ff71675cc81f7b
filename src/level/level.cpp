/*
 * Connects the level's objects to the game's services. Construct passes the leader and camera to
 * the player service and subscribes to the finish point; its event then runs through OnFinished to
 * the player-win broadcast. OnDestroy undoes the subscription.
 */
#include "level/level.h"

#include <string>

#include "framework/events/event_bus.h"
#include "framework/services/later_services.h"
#include "level/finish/finish_point.h"
#include "level/track/trail_follower.h"
#include "platform/core/log.h"
#include "platform/core/types.h"

namespace game {

void Level::Fields(platform::FieldTable& t) {
  t.Add("_truckCamera", &Level::_truckCamera)
      .Add("_finishPoint", &Level::_finishPoint)
      .Add("_follower", &Level::_follower);
}

void Level::Construct(IEventBus* eventBus, ISoldierFactory*, GameSettings*, IAssetProvider*,
                      IPlayerService* playerService) {
  _eventBus = eventBus;
  _playerService = playerService;
  _playerService->Initialize(_follower.Get(), _truckCamera.Get());
  // Subscribed after the event bus is stored, because OnFinished broadcasts through it.
  if (_finishPoint) _finishPoint->OnFinishEvent.Subscribe<&Level::OnFinished>(this);
}

// The count is only logged; any number, even 0, wins.
void Level::OnFinished(int countSoldier) {
  platform::LogInfo("Count soldiers " + std::to_string(countSoldier));
  WinGame();
}

void Level::WinGame() { _eventBus->BroadcastPlayerWin(); }
void Level::LoseGame() { _eventBus->BroadcastPlayerLose(); }

void Level::OnDestroy() {
  // The finish point may already be gone when the level is destroyed, so the reference is tested
  // first.
  if (_finishPoint) _finishPoint->OnFinishEvent.Unsubscribe<&Level::OnFinished>(this);
}

CONVOY_COMPONENT(Level);
CONVOY_COMPONENT(CreatorSupport);

}  // namespace game
