// The game's one link to analytics: reports the start and the end of every level to the publisher
// SDK (its queued "level_start" / "level_end") and to the product-analytics SDK (progression events
// "Level" + number, with the level's wall-clock seconds as score). It acts only through its
// subscriptions to the game-flow events; nothing calls it.
#pragma once

#include <cstdint>

#include "framework/services/later_services.h"

namespace game {

class IEventBus;
class IGameVariables;

class AnalyticsModule final : public IAnalyticsModule {
 public:
  static constexpr const char* ModuleTag = "[AnalyticsModule]: ";

  AnalyticsModule(IGameVariables* gameVariables, IEventBus* eventBus);

  void EventBus_OnGamePlayStartEvent() { LevelStart(); }
  void EventBus_OnPlayerWinEvent() { LevelFinish(true); }
  void EventBus_OnPlayerLoseEvent() { LevelFinish(false); }

  // The product-analytics score of a level that lasted `seconds`: narrowed to single precision, then
  // rounded to the nearest integer, halves to the even neighbour.
  static int Score(double seconds);

 private:
  void LevelStart();
  void LevelFinish(bool isWin);

  IGameVariables* _gameVariables;
  IEventBus* _eventBus;
  int64_t _startTime = 0;  // wall clock, Unix milliseconds
  int64_t _finishTime = 0;
};

}  // namespace game
