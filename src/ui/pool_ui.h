// Lends the icons that fly to the action bar's coin counter: coin icons ("UI/MoveCash") for a unit's
// coins, card icons ("UI/MoveCard") for a freed hostage's cards. Each pool makes an icon when it holds
// no idle one, under the action bar (so icons survive scene loads), and takes it back, inactive, when
// its run stops; a lent icon carries exactly one stop handler.
//
// A pool keeps at most 20 idle icons (room for 10 at first). At every level end both pools let go of
// their idle icons, the card pool first; icons still flying then come back into the emptied pools.
// An icon a pool lets go of is never lent again, so it is destroyed rather than left behind.
#pragma once

#include "framework/services/later_services.h"
#include "platform/core/object.h"
#include "platform/reactive/pool.h"

namespace game {

class IAssetProvider;
class IEventBus;
class IUiFactory;

class PoolUI final : public IPoolUI {
 public:
  PoolUI(IAssetProvider* assetProvider, IUiFactory* uiFactory, IEventBus* eventBus);

  MoveIcon* GetCard() override;
  MoveIcon* GetCash() override;

  // Idle icons in each pool.
  int IdleCash() const { return _poolCash.CountInactive(); }
  int IdleCards() const { return _poolCard.CountInactive(); }

  static constexpr int DefaultCapacity = 10;
  static constexpr int MaxSize = 20;

 private:
  using Pool = platform::ObjectPool<platform::Ref<MoveIcon>>;
  Pool MakePool(const char* path);
  platform::Ref<MoveIcon> CreateIcon(const char* path);
  static MoveIcon* Take(Pool& pool);
  void OnStoppedCash(MoveIcon* icon);
  void OnStoppedCard(MoveIcon* icon);
  static void OnReleased(platform::Ref<MoveIcon>& icon);
  static void OnForgotten(platform::Ref<MoveIcon>& icon);
  void OnLevelFinished();

  IAssetProvider* _assetProvider;
  IUiFactory* _uiFactory;
  Pool _poolCash;
  Pool _poolCard;
};

}  // namespace game
