// The bullet factory (`BulletFacrory`, the game's own spelling): one object pool per bullet kind, built
// anew, empty, at every LevelLoadedEvent, so every level starts with empty pools and the bullets of a
// level die with its scene. A pool with no idle bullet makes one from the template of the first
// BulletSettings asset (in "Bullets", name order) of its kind; after a hit the bullet asks to be
// released and goes back, inactive, into the pool of the kind it counts as (TypeOfBullet), which may
// differ from the pool that lent it (the tank's weapon makes its bullets RocketTank ones).
//
// Pools: default capacity 10, at most 10000 idle bullets (past that a release logs "bullet has been
// destroyed <name>" and drops the bullet's release handler), no check against a double release.
//
// Only bullets made since the last level load are taken back: a release that arrives from an earlier
// level's bullet is dropped, so it is never handed out again. A kind without a settings asset makes no
// bullets (logged once per level), and GetBullet before the first level load answers nullptr.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/services/later_services.h"
#include "platform/core/object.h"
#include "platform/reactive/block_pool.h"
#include "platform/reactive/pool.h"

namespace platform {
class Template;
}

namespace game {

class BulletBase;
class BulletSettings;
class IAssetProvider;
class IEventBus;

class BulletFacrory final : public IBulletFactory {
 public:
  BulletFacrory(const std::string& bulletsPath, IAssetProvider* assetProvider, IEventBus* eventBus);

  BulletBase* GetBullet(BulletType bulletType) override;

  // Idle bullets in the pool of a kind (0 before the first level load).
  int IdleCount(BulletType bulletType) const;

  static constexpr int DefaultCapacity = 10;
  static constexpr int MaxSize = 10000;

 private:
  using Pool = platform::ObjectPool<platform::Ref<BulletBase>>;

  void OnLevelLoaded();
  std::unique_ptr<Pool> MakePool(BulletType type);
  Pool* PoolOf(BulletType type) const;
  platform::Ref<BulletBase> CreateBullet(BulletType type);
  void OnBulletRemove(BulletBase* bullet);
  static void OnGetBullet(platform::Ref<BulletBase>&) {}
  static void OnReleaseBullet(platform::Ref<BulletBase>& bullet);
  void OnDestroyedBullet(platform::Ref<BulletBase>& bullet);
  const platform::Template* GetTemplate(BulletType bulletType) const;

  std::unique_ptr<Pool> _bulletPool;
  std::unique_ptr<Pool> _bulletType2Pool;
  std::unique_ptr<Pool> _bulletType3Pool;
  std::unique_ptr<Pool> _bulletType4Pool;
  std::unique_ptr<Pool> _bulletUltimatePool;
  std::vector<BulletSettings*> _bulletSettings;
  IAssetProvider* _assetProvider;
  // The bullets made for the current pools; releases of any other are dropped.
  platform::PooledSet<const BulletBase*> _made;  // pooled: it grows while the level plays
  // Kinds already reported as having no template, this level.
  std::unordered_set<int> _reported;
};

}  // namespace game
