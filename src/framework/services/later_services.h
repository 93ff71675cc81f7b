// Service interfaces whose implementations come with the level, combat, UI and analytics work. Each
// slot is filled at start-up by a placeholder (framework/placeholders) that the work building the
// service replaces; the members here are what the framework itself calls, and grow with that work.
#pragma once

#include <functional>

#include "framework/services/all_services.h"

namespace game {

class MoveIcon;

// Builds the level of a number into the freshly loaded level scene.
class ILevelFactory : public IService {
 public:
  virtual void CreateLevel(int levelNumber, std::function<void()> levelOnReady) = 0;
  virtual void ClearLevel() = 0;
};

// The convoy service.
class IPlayerService : public IService {
 public:
  // Tanks out at the moment.
  virtual int CountTanks() const = 0;
};

// Hands out the player's soldiers and supports from their pools.
class ISoldierFactory : public IService {};

// Hands out bullets from the pool of their kind.
class IBulletFactory : public IService {};

// Marker of the analytics module service.
class IAnalyticsModule : public IService {};

// Lends the icons that fly from a world point to the coin counter.
class IPoolUI : public IService {
 public:
  virtual MoveIcon* GetCard() = 0;
  virtual MoveIcon* GetCash() = 0;
};

}  // namespace game
