/*
 * Runs two object pools that differ only in their asset path and stop handler. GetCash and GetCard
 * take an icon and subscribe the matching handler to its OnStopped; that handler later puts the
 * icon back into the same pool, so a borrower never returns it by hand. The pools' create
 * functions and the subscriptions refer to this object, which therefore has to stay in place while
 * they are in use.
 */
#include "ui/pool_ui.h"

#include "framework/events/event_bus.h"
#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "platform/core/game_object.h"
#include "platform/core/resources.h"
#include "platform/core/types.h"
#include "ui/move_icon.h"
#include "ui/overlay_popup.h"
#include "ui/ui_factory.h"

namespace game {

PoolUI::PoolUI(IAssetProvider* assetProvider, IUiFactory* uiFactory, IEventBus* eventBus)
    : _assetProvider(assetProvider),
      _uiFactory(uiFactory),
      _poolCash(MakePool(AssetPath::CashMove)),
      _poolCard(MakePool(AssetPath::CardMove)) {
  if (eventBus) eventBus->LevelFinishedEvent().Subscribe<&PoolUI::OnLevelFinished>(this);
}

PoolUI::Pool PoolUI::MakePool(const char* path) {
  // The lambda keeps the path as a bare pointer and uses it whenever an icon is made, so the text
  // has to outlive the pool.
  return Pool([this, path] { return CreateIcon(path); }, {}, &PoolUI::OnReleased, &PoolUI::OnForgotten,
              /*collectionCheck=*/false, DefaultCapacity, MaxSize);
}

platform::Ref<MoveIcon> PoolUI::CreateIcon(const char* path) {
  // The bar is looked up for each new icon; without one, the icon is created with no parent.
  OverlayPopup* bar = _uiFactory ? _uiFactory->GetOverlayPopup() : nullptr;
  MoveIcon* icon = _assetProvider->Instantiate<MoveIcon>(path, bar ? bar->transform() : nullptr);
  // Throwing also protects Take: a null icon returned from here would send its loop round again
  // without end.
  if (!icon) throw platform::DataError(platform::Resources::FileOf(path) + ": holds no MoveIcon on its root");
  return platform::Ref<MoveIcon>(icon);
}

MoveIcon* PoolUI::Take(Pool& pool) {
  // An idle icon destroyed meanwhile (with the canvas, at the end of a run) is skipped.
  for (;;)
    if (platform::Ref<MoveIcon> icon = pool.Get()) return icon.Get();
}

MoveIcon* PoolUI::GetCash() {
  MoveIcon* icon = Take(_poolCash);
  // The stop handler removes this subscription. If it stayed, a reused icon would be released
  // twice at the end of its second run.
  icon->OnStopped.Subscribe<&PoolUI::OnStoppedCash>(this);
  return icon;
}

MoveIcon* PoolUI::GetCard() {
  MoveIcon* icon = Take(_poolCard);
  icon->OnStopped.Subscribe<&PoolUI::OnStoppedCard>(this);
  return icon;
}

void PoolUI::OnStoppedCash(MoveIcon* icon) {
  _poolCash.Release(platform::Ref<MoveIcon>(icon));
  icon->OnStopped.Unsubscribe<&PoolUI::OnStoppedCash>(this);
}

void PoolUI::OnStoppedCard(MoveIcon* icon) {
  _poolCard.Release(platform::Ref<MoveIcon>(icon));
  icon->OnStopped.Unsubscribe<&PoolUI::OnStoppedCard>(this);
}

void PoolUI::OnReleased(platform::Ref<MoveIcon>& icon) {
  if (icon) icon->gameObject()->SetActive(false);
}

void PoolUI::OnForgotten(platform::Ref<MoveIcon>& icon) {
  // An idle icon may already have been destroyed along with the canvas.
  if (icon) platform::Destroy(icon->gameObject());
}

void PoolUI::OnLevelFinished() {
  _poolCard.Clear();
  _poolCash.Clear();
}

}  // namespace game
