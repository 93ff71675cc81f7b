/*
 * Lends out move icons and takes them back on its own. GetCash and GetCard reuse an idle icon or
 * create one, then subscribe the handler for that kind; when the icon stops, the handler hides it
 * and puts it on the idle list it belongs to. A borrower therefore has nothing to return.
 */
#include "framework/placeholders/placeholder_services.h"

#include <string>

#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "ui/move_icon.h"
#include "ui/overlay_popup.h"
#include "ui/ui_factory.h"

namespace game {

PlaceholderPoolUI::PlaceholderPoolUI(IAssetProvider* assetProvider, IUiFactory* uiFactory)
    : _assetProvider(assetProvider), _uiFactory(uiFactory) {}

MoveIcon* PlaceholderPoolUI::GetCash() {
  MoveIcon* icon = Take(_cash, AssetPath::CashMove);
  icon->OnStopped.Subscribe<&PlaceholderPoolUI::OnStoppedCash>(this);
  return icon;
}

MoveIcon* PlaceholderPoolUI::GetCard() {
  MoveIcon* icon = Take(_cards, AssetPath::CardMove);
  icon->OnStopped.Subscribe<&PlaceholderPoolUI::OnStoppedCard>(this);
  return icon;
}

MoveIcon* PlaceholderPoolUI::Take(std::vector<platform::Ref<MoveIcon>>& idle, const char* path) {
  // Idle icons can be destroyed while they wait, so dead references go before the last entry is
  // taken.
  std::erase_if(idle, [](const platform::Ref<MoveIcon>& i) { return !i; });
  if (!idle.empty()) {
    MoveIcon* icon = idle.back().Get();
    idle.pop_back();
    return icon;
  }
  OverlayPopup* bar = _uiFactory->GetOverlayPopup();
  MoveIcon* icon = _assetProvider->Instantiate<MoveIcon>(path, bar ? bar->transform() : nullptr);
  if (!icon) throw platform::DataError(platform::Resources::FileOf(path) + ": holds no MoveIcon");
  // A new icon is handed out inactive, just like a reused one.
  icon->gameObject()->SetActive(false);
  return icon;
}

void PlaceholderPoolUI::OnStoppedCash(MoveIcon* icon) {
  // Each loan subscribes again, so the old subscription has to go or one stop could list the icon
  // twice.
  icon->OnStopped.Unsubscribe<&PlaceholderPoolUI::OnStoppedCash>(this);
  icon->gameObject()->SetActive(false);
  _cash.emplace_back(icon);
}

void PlaceholderPoolUI::OnStoppedCard(MoveIcon* icon) {
  icon->OnStopped.Unsubscribe<&PlaceholderPoolUI::OnStoppedCard>(this);
  icon->gameObject()->SetActive(false);
  _cards.emplace_back(icon);
}

}  // namespace game
