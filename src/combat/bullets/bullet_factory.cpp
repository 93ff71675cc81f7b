/*
 * Lends bullets from one pool per kind and takes them back when they raise BulletRemoveEvent.
 * GetBullet draws from a pool, which calls CreateBullet when it needs a new one; CreateBullet
 * subscribes OnBulletRemove, which later releases the bullet into the pool of its current kind.
 * The set `_made` ties bullets to the current pools, so it is cleared whenever the pools are
 * rebuilt.
 */
#include "combat/bullets/bullet_factory.h"

#include "combat/bullets/bullet_base.h"
#include "framework/events/event_bus.h"
#include "framework/services/asset_provider.h"
#include "framework/settings/property_settings.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace game {

using platform::Ref;

BulletFacrory::BulletFacrory(const std::string& bulletsPath, IAssetProvider* assetProvider, IEventBus* eventBus)
    : _bulletSettings(assetProvider->GetAllDataAssets<BulletSettings>(bulletsPath)), _assetProvider(assetProvider) {
  // Nothing else builds the pools, so the factory has to exist before the first level load is
  // announced.
  eventBus->LevelLoadedEvent().Subscribe<&BulletFacrory::OnLevelLoaded>(this);
}

void BulletFacrory::OnLevelLoaded() {
  _made.clear();
  _reported.clear();
  _bulletPool = MakePool(BulletType::Simple);
  _bulletType2Pool = MakePool(BulletType::Ballistic);
  _bulletType3Pool = MakePool(BulletType::Grenade);
  _bulletType4Pool = MakePool(BulletType::Rocket);
  _bulletUltimatePool = MakePool(BulletType::RocketTank);
}

std::unique_ptr<BulletFacrory::Pool> BulletFacrory::MakePool(BulletType type) {
  // OnGetBullet does nothing, so a reused bullet leaves the pool still inactive and the borrower
  // has to switch it on once it is placed.
  return std::make_unique<Pool>([this, type] { return CreateBullet(type); }, &BulletFacrory::OnGetBullet,
                                &BulletFacrory::OnReleaseBullet,
                                [this](Ref<BulletBase>& b) { OnDestroyedBullet(b); }, false, DefaultCapacity, MaxSize);
}

BulletFacrory::Pool* BulletFacrory::PoolOf(BulletType type) const {
  switch (type) {
    case BulletType::Simple: return _bulletPool.get();
    case BulletType::Ballistic: return _bulletType2Pool.get();
    case BulletType::Grenade: return _bulletType3Pool.get();
    case BulletType::Rocket: return _bulletType4Pool.get();
    case BulletType::RocketTank: return _bulletUltimatePool.get();
  }
  return nullptr;
}

BulletBase* BulletFacrory::GetBullet(BulletType bulletType) {
  Pool* pool = PoolOf(bulletType);
  if (!pool) return nullptr;
  // With three idle bullets of which the first two drawn are dead, the third Get returns the live
  // one. The retry stops when no idle bullet is left, so a kind that cannot be made does not loop
  // forever.
  Ref<BulletBase> bullet = pool->Get();
  // An idle bullet whose object went away is skipped.
  while (!bullet && pool->CountInactive() > 0) bullet = pool->Get();
  return bullet.Get();
}

int BulletFacrory::IdleCount(BulletType bulletType) const {
  const Pool* pool = PoolOf(bulletType);
  return pool ? pool->CountInactive() : 0;
}

const platform::Template* BulletFacrory::GetTemplate(BulletType bulletType) const {
  for (const BulletSettings* s : _bulletSettings)
    if (s->Type() == bulletType) return s->Template().Get();
  return nullptr;
}

Ref<BulletBase> BulletFacrory::CreateBullet(BulletType type) {
  const platform::Template* t = GetTemplate(type);
  if (!t) {
    // `insert(...).second` is true only the first time a kind goes in, which keeps a weapon that
    // fires repeatedly from flooding the log.
    if (_reported.insert(static_cast<int>(type)).second)
      platform::LogError(std::string("No bullet settings in \"Bullets\" for ") + platform::EnumName(type) +
                         ": no bullet is fired");
    return {};
  }
  platform::GameObject* go = _assetProvider->Instantiate(*t);
  auto* bullet = go->GetComponent<BulletBase>();
  if (!bullet) {
    if (_reported.insert(static_cast<int>(type)).second)
      platform::LogError("The bullet template \"" + t->path() + "\" has no bullet on its root");
    platform::Destroy(go);
    return {};
  }
  // Subscribed once at creation and kept across reuse; subscribing on each loan would release the
  // bullet several times after one hit.
  bullet->BulletRemoveEvent.Subscribe<&BulletFacrory::OnBulletRemove>(this);
  _made.insert(bullet);
  return Ref<BulletBase>(bullet);
}

void BulletFacrory::OnBulletRemove(BulletBase* bullet) {
  if (!_made.contains(bullet)) return;  // made for an earlier level's pools
  if (Pool* pool = PoolOf(bullet->TypeOfBullet())) pool->Release(Ref<BulletBase>(bullet));
}

void BulletFacrory::OnReleaseBullet(Ref<BulletBase>& bullet) {
  if (bullet) bullet->gameObject()->SetActive(false);
}

void BulletFacrory::OnDestroyedBullet(Ref<BulletBase>& bullet) {
  if (!bullet) return;
  platform::LogInfo("bullet has been destroyed " + bullet->gameObject()->name());
  // The bullet stays in `_made`, so removing this handler is what keeps a later BulletRemoveEvent
  // from putting it into a pool again.
  bullet->BulletRemoveEvent.Unsubscribe<&BulletFacrory::OnBulletRemove>(this);
}

}  // namespace game
