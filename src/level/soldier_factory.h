// The unit factory: the player's soldiers (Newbie, Veteran, Swat) and supports (Healer, Miner) come
// from two pools, made anew at every LevelLoadedEvent (the old level's units went with its scene). A
// pool makes a unit only when asked while it holds none idle: from the first selected entry of its
// folder (else its first entry, as the action bar offers it), whatever kind was asked for. A unit goes back to its pool 3 s after it died and is revived
// when handed out again. Units waiting in a pool are inactive.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/services/later_services.h"
#include "platform/core/object.h"
#include "platform/reactive/pool.h"

namespace game {

class IAssetProvider;
class IEventBus;
class UnitSettings;

class SoldierFactory final : public ISoldierFactory {
 public:
  SoldierFactory(const std::string& soldiersPath, const std::string& supportsPath, IAssetProvider* assetProvider,
                 IEventBus* eventBus);

  UnitBase* GetSoldier(SupportType type) override;
  bool CanSupply(SupportType type) const override;

  static constexpr double ReturnDelay = 3.0;

 private:
  using Pool = platform::ObjectPool<platform::Ref<UnitBase>>;

  void OnLevelLoaded();
  void Initialize();
  std::unique_ptr<Pool> MakePool(const std::vector<UnitSettings*>& properties);
  // The pool and the folder's entries for a kind; both null outside the two families.
  std::pair<Pool*, const std::vector<UnitSettings*>*> FamilyOf(SupportType type) const;
  platform::Ref<UnitBase> CreateSoldier(const std::vector<UnitSettings*>& properties);
  static void OnGet(platform::Ref<UnitBase>& unit);
  static void OnRelease(platform::Ref<UnitBase>& unit);
  static void OnDestroyed(platform::Ref<UnitBase>& unit);
  void SoldierDie(UnitBase* unit);
  static UnitBase* Take(Pool* pool);

  std::unique_ptr<Pool> _soldierPool;
  std::unique_ptr<Pool> _supportPool;
  std::vector<UnitSettings*> _unitSettings;
  std::vector<UnitSettings*> _supportSettings;
  IAssetProvider* _assetProvider;
};

}  // namespace game
