// Service interfaces whose implementations come with the level, combat, UI and analytics work; the
// bootstrap state registers each in its slot. The members here are what the framework and the game's
// other parts call.
#pragma once

#include <functional>

#include "framework/services/all_services.h"
#include "framework/settings/kinds.h"

namespace platform {
class VirtualCamera;
}

namespace game {

class BulletBase;
class MoveIcon;
class TrailFollower;
class UnitBase;

// Builds the level of a number into the freshly loaded level scene.
class ILevelFactory : public IService {
 public:
  virtual void CreateLevel(int levelNumber, std::function<void()> levelOnReady) = 0;
  virtual void ClearLevel() = 0;
};

// The convoy service: spawns each level's truck and deploys what the action bar orders.
class IPlayerService : public IService {
 public:
  // The current level's track leader (the one handed to the last Initialize), or nullptr.
  virtual game::TrailFollower* TrailFollower() const = 0;
  // Tanks out at the moment.
  virtual int CountTanks() const = 0;
  // Per level, while it is built: the truck is spawned at the leader and the camera follows it.
  virtual void Initialize(game::TrailFollower* follower, platform::VirtualCamera* camera) = 0;
};

// Hands out the player's soldiers and supports from their pools.
class ISoldierFactory : public IService {
 public:
  // An active, revived unit of the player's side; nullptr for a kind outside the two families.
  virtual UnitBase* GetSoldier(SupportType type) = 0;
  // Whether GetSoldier can hand out a unit of this kind in the current level: its family's item to
  // deploy has a template with a unit on its root. The convoy service asks before it takes energy.
  virtual bool CanSupply(SupportType type) const = 0;
};

// Hands out bullets from the pool of their kind (rebuilt, empty, at every level load).
class IBulletFactory : public IService {
 public:
  // An idle bullet of the kind (inactive) or a new one (active); nullptr when the kind has no
  // template or no level has been loaded yet. The caller places it (BulletBase::Construct).
  virtual BulletBase* GetBullet(BulletType bulletType) = 0;
};

// Marker of the analytics module service.
class IAnalyticsModule : public IService {};

// Lends the icons that fly from a world point to the coin counter.
class IPoolUI : public IService {
 public:
  virtual MoveIcon* GetCard() = 0;
  virtual MoveIcon* GetCash() = 0;
};

}  // namespace game
