/*
 * Keeps units circulating between two pools and the battlefield. GetSoldier picks the pool by
 * family; the pool creates a unit or reuses an idle one, and OnGet revives it. A watch set at
 * creation notices its death and, after a delay, releases it to the pool its own type names. Pools
 * exist from the first level load on, so a request before that yields null.
 */
#include "level/soldier_factory.h"

#include "combat/units/unit_base.h"
#include "framework/events/event_bus.h"
#include "framework/services/asset_provider.h"
#include "framework/settings/property_settings.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/reactive/observable.h"
#include "platform/reactive/streams.h"

namespace game {

// The settings are read once and outlive the pools, which are replaced at each level load.
SoldierFactory::SoldierFactory(const std::string& soldiersPath, const std::string& supportsPath,
                               IAssetProvider* assetProvider, IEventBus* eventBus)
    : _unitSettings(assetProvider->GetAllDataAssets<UnitSettings>(soldiersPath)),
      _supportSettings(assetProvider->GetAllDataAssets<UnitSettings>(supportsPath)),
      _assetProvider(assetProvider) {
  eventBus->LevelLoadedEvent().Subscribe<&SoldierFactory::OnLevelLoaded>(this);
}

std::pair<SoldierFactory::Pool*, const std::vector<UnitSettings*>*> SoldierFactory::FamilyOf(SupportType type) const {
  switch (type) {
    case SupportType::Newbie:
    case SupportType::Veteran:
    case SupportType::Swat:
      return {_soldierPool.get(), &_unitSettings};
    case SupportType::Healer:
    case SupportType::Miner:
      return {_supportPool.get(), &_supportSettings};
    default:
      return {nullptr, nullptr};
  }
}

UnitBase* SoldierFactory::GetSoldier(SupportType type) { return Take(FamilyOf(type).first); }

// Tests the same entry CreateSoldier would use, which depends on the family alone: Swat and Newbie
// get the same answer.
bool SoldierFactory::CanSupply(SupportType type) const {
  const auto [pool, properties] = FamilyOf(type);
  if (!pool) return false;
  const UnitSettings* entry = SelectedOrFirst(*properties);
  return entry && entry->Template() &&
         entry->Template().Get()->RootHas([](const platform::Object* o) { return dynamic_cast<const UnitBase*>(o) != nullptr; });
}

UnitBase* SoldierFactory::Take(Pool* pool) {
  if (!pool) return nullptr;  // no level has been loaded yet
  platform::Ref<UnitBase> unit = pool->Get();
  // An idle unit whose object went away is skipped.
  while (!unit && pool->CountInactive() > 0) unit = pool->Get();
  return unit.Get();
}

void SoldierFactory::OnLevelLoaded() { Initialize(); }

void SoldierFactory::Initialize() {
  _soldierPool = MakePool(_unitSettings);
  _supportPool = MakePool(_supportSettings);
}

// The creation callback keeps a reference to the list, so the argument must outlive the pool; both
// callers pass a member vector.
std::unique_ptr<SoldierFactory::Pool> SoldierFactory::MakePool(const std::vector<UnitSettings*>& properties) {
  return std::make_unique<Pool>([this, &properties] { return CreateSoldier(properties); }, &SoldierFactory::OnGet,
                                &SoldierFactory::OnRelease, &SoldierFactory::OnDestroyed, false, 10, 10000);
}

// Failure gives an empty handle, which OnGet passes over and Take turns into null.
platform::Ref<UnitBase> SoldierFactory::CreateSoldier(const std::vector<UnitSettings*>& properties) {
  const UnitSettings* entry = SelectedOrFirst(properties);
  if (!entry || !entry->Template()) {
    platform::LogWarning(entry ? "Unit \"" + entry->name() + "\" has no template" : "No unit to deploy");
    return {};
  }
  platform::GameObject* go = _assetProvider->Instantiate(*entry->Template().Get());
  auto* unit = go->GetComponent<UnitBase>();
  if (!unit) {
    platform::LogWarning("The template of \"" + entry->name() + "\" has no unit on its root");
    platform::Destroy(go);
    return {};
  }
  // Inactive until OnGet has constructed it, so a new unit and a reused one enter play by the same
  // steps.
  go->SetActive(false);
  // Set once per object and kept while the unit is in the pool, so it serves each later death as
  // well.
  platform::rx::WatchValue<bool>(unit->IsDie(), [this, unit](const bool& dead) {
    if (dead) SoldierDie(unit);
  }, unit).AddTo(unit);
  return platform::Ref<UnitBase>(unit);
}

void SoldierFactory::OnGet(platform::Ref<UnitBase>& unit) {
  if (!unit) return;
  // Revived before it is activated, so it does not wake up still dead.
  unit->Construct(Clan::Player);
  unit->gameObject()->SetActive(true);
}

void SoldierFactory::OnRelease(platform::Ref<UnitBase>& unit) {
  if (unit) unit->gameObject()->SetActive(false);
}

void SoldierFactory::OnDestroyed(platform::Ref<UnitBase>& unit) {
  platform::LogInfo("OnDestroyed " + (unit ? unit->gameObject()->name() : std::string("(gone)")));
}

void SoldierFactory::SoldierDie(UnitBase* unit) {
  // Bound to nothing; a unit of a level that has been unloaded since is not handed to the new pools.
  platform::rx::Timer(ReturnDelay, [this, ref = platform::Ref<UnitBase>(unit)] {
    if (!ref) return;
    // The pools are read when the delay ends, and the unit's own type decides which one takes it;
    // a unit of another type is released to neither.
    if (ref->UnitType() == TypeOfUnit::Support && _supportPool)
      _supportPool->Release(ref);
    else if (ref->UnitType() == TypeOfUnit::Soldier && _soldierPool)
      _soldierPool->Release(ref);
  });
}

}  // namespace game
