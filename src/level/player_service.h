// The convoy service. Per level it spawns the truck at the track leader, makes the truck steer after
// the leader and the truck camera follow the truck, and turns the truck's death into a lost level.
// It starts the truck 0.5 s after play begins and 0.5 s after each cleared point (then publishes
// MoveToNextPoint), and takes the action bar's orders from the message broker:
//   CreateSupports (a SupportType): a soldier or support squad, limit first, then paid with energy
//     once, its units out one by one 0.2 s apart at the truck's spawn points;
//   CreateSkills (a SkillsType): a skill at the next spawn point, paid with energy;
//   CreateUltimate: the tank at the truck's tank point, free, while fewer than the limit are out.
// EnterToPoint / ExitFromPoint set and clear the attack flag it copies into every unit it deploys;
// the flag starts false at every level load.
//
// Refused before any energy is spent, with a warning: a kind without settings, the tank through the
// squad order, an item without a template, a squad whose units the unit factory cannot make (or a
// skill template without a Skill on its root). Every
// timer holds weak handles: one still pending when its level is gone does nothing, and the pause
// timer looks at the truck's death again before it starts the truck.
#pragma once

#include <memory>
#include <vector>

#include "framework/services/later_services.h"
#include "framework/settings/kinds.h"
#include "platform/core/object.h"
#include "platform/core/subscription.h"
#include "platform/reactive/event.h"

namespace platform {
class Transform;
}

namespace game {

class IAssetProvider;
class IEventBus;
class IGameVariables;
class IMovable;
class GameSettings;
class UnitSettings;
class SkillSettings;
class UltimateSettings;
class TruckUnit;
class UniMessage;

class PlayerService final : public IPlayerService {
 public:
  // One group of units deployed by one request.
  class Squad : public std::enable_shared_from_this<Squad> {
   public:
    // Raised when the squad's last unit has died.
    platform::Event<Squad*> OnClearEvent;
    void AddUnit(UnitBase* unit);
    void Remove(UnitBase* unit);
    // Empties the unit list only; watches and subscribers stay.
    void Clear() { _units.clear(); }
    int Count() const { return static_cast<int>(_units.size()); }

   private:
    std::vector<platform::Ref<UnitBase>> _units;
    platform::SubscriptionBag _disposables;
  };

  PlayerService(IAssetProvider* assetProvider, IEventBus* eventBus, GameSettings* gameSettings,
                ISoldierFactory* soldierFactory, IGameVariables* gameVariables);

  game::TrailFollower* TrailFollower() const override;
  int CountTanks() const override { return _tank->Count(); }
  void Initialize(game::TrailFollower* follower, platform::VirtualCamera* camera) override;

  // The current level's truck, and what tests and views read of the squads.
  TruckUnit* Truck() const;
  bool CanAttack() const { return _canAttack; }
  int SoldierSquadCount() const { return static_cast<int>(_soldierSquads.size()); }
  int SupportSquadCount() const { return static_cast<int>(_supportSquads.size()); }

  static constexpr float SpawnInterval = 0.2f;

 private:
  using SquadList = std::vector<std::shared_ptr<Squad>>;

  void Subscribes();
  void OnGamePlayStartEvent();
  void MoveToNextPoint();
  void CreateSupport(const UniMessage& msg);
  void CreateSoldiers(SupportType type, int countInSquad);
  void CreateSupports(SupportType type, int countInSquad);
  // Looks up the kind's settings and takes their energy; false (nothing spent) when it cannot.
  bool PayForSquad(SupportType type);
  // Brings the squad's units out one by one.
  void SpawnSquad(const std::shared_ptr<Squad>& squad, SupportType type, int countInSquad);
  std::shared_ptr<Squad> CreateSoldierSquad();
  std::shared_ptr<Squad> CreateSupportSquad();
  void OnClearSquad(Squad* squad);
  void OnClearSupportSquad(Squad* squad);
  UnitBase* CreateSoldier(SupportType type);
  UnitSettings* GetUnitSettings(SupportType type) const;
  void CreateSkill(SkillsType type);
  SkillSettings* GetSkillSettings(SkillsType type) const;
  void FindAndCreateSkill(const UniMessage& msg);
  void CreateUltimate();
  void LoseGame();

  GameSettings* _gameSettings;
  IEventBus* _eventBus;
  ISoldierFactory* _soldierFactory;
  IGameVariables* _gameVariables;
  IAssetProvider* _assetProvider;
  bool _canAttack = false;
  float _pause = 0.5f;
  SquadList _soldierSquads;
  SquadList _supportSquads;
  std::shared_ptr<Squad> _tank;
  std::vector<UnitSettings*> _soldierSettings;
  std::vector<UnitSettings*> _supportSettings;
  std::vector<SkillSettings*> _skillSettings;
  UltimateSettings* _ultimateSetting = nullptr;
  platform::Ref<TruckUnit> _truck;
  platform::Ref<IMovable> _truckMover;
  platform::Ref<game::TrailFollower> _follower;
  platform::SubscriptionBag _disposables;
};

}  // namespace game
