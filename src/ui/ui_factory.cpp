/*
 * Builds the UI once and serves it from cached references. The constructor makes the canvas and
 * seven popups; the tutorial popup is made on its first request. Every getter goes through Get,
 * which instantiates a template on an empty slot and hangs the result under the main canvas. A
 * missing canvas throws, while a missing popup is only logged and returned as null.
 */
#include "ui/ui_factory.h"

#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "platform/core/log.h"
#include "platform/ui/canvas.h"
#include "ui/game_flow_popups.h"
#include "ui/overlay_popup.h"
#include "ui/skill_popups.h"
#include "ui/tutor_popup.h"

namespace game {

// The provider must not be null and must outlive the factory, since later getter calls use it
// again. The getters are virtual, but the class is final, so calling them during construction
// reaches these versions.
UiFactory::UiFactory(IAssetProvider* assetProvider) : _assetProvider(assetProvider) { InitializePopups(); }

void UiFactory::InitializePopups() {
  CreateMainCanvas();
  GetStartPopup();
  GetOverlayPopup();
  GetWinPopup();
  GetLosePopup();
  GetSnipePopup();
  GetGrenadePopup();
  GetUpgradePopup();
}

void UiFactory::CreateMainCanvas() {
  if (!_mainCanvas) {
    _mainCanvas.Reset(_assetProvider->Instantiate<platform::Canvas>(AssetPath::MainCanvasPath));
    if (!_mainCanvas)
      throw platform::DataError(platform::Resources::FileOf(AssetPath::MainCanvasPath) + ": has no Canvas on its root");
  }
  platform::DontDestroyOnLoad(_mainCanvas->gameObject());
}

platform::GameObject* UiFactory::MainCanvas() const { return _mainCanvas ? _mainCanvas->gameObject() : nullptr; }

// The provider is asked for the base type Popup, and the cast then checks the exact one. A null
// popup and one of another type both leave the slot empty, so the caller gets null and must check
// for it.
template <class T>
T* UiFactory::Get(platform::Ref<T>& slot, const char* path) {
  if (!slot) {
    Popup* popup = CreatePopupAndAddToCanvas(path);
    slot.Reset(dynamic_cast<T*>(popup));
    if (!slot)
      platform::LogError(std::string("UI template \"") + path + "\" holds no " + platform::Demangle(typeid(T).name()));
  }
  return slot.Get();
}

StartPopup* UiFactory::GetStartPopup() { return Get(_startPopup, AssetPath::StartPopupPath); }
OverlayPopup* UiFactory::GetOverlayPopup() { return Get(_overlayPopup, AssetPath::OverlayPopupPath); }
WinPopup* UiFactory::GetWinPopup() { return Get(_winPopup, AssetPath::WinPopupPath); }
LosePopup* UiFactory::GetLosePopup() { return Get(_losePopup, AssetPath::LosePopupPath); }
SnipeSkillPopup* UiFactory::GetSnipePopup() { return Get(_skillPopup, AssetPath::SnipePopupPath); }
GrenadePopup* UiFactory::GetGrenadePopup() { return Get(_grenadePopup, AssetPath::GrenadePopupPath); }
UpgradePopup* UiFactory::GetUpgradePopup() { return Get(_upgradePopup, AssetPath::UpgradePopupPath); }
TutorPopup* UiFactory::GetTutorPopup() { return Get(_tutorPopup, AssetPath::TutorPopup); }

Popup* UiFactory::CreatePopupAndAddToCanvas(const std::string& path) {
  Popup* popup = _assetProvider->Instantiate<Popup>(path);
  if (popup) AddToMainCanvas(popup);
  return popup;
}

void UiFactory::AddToMainCanvas(Popup* popup) {
  // The canvas may have been destroyed since construction; it is then made anew before the popup
  // is attached.
  if (!_mainCanvas) CreateMainCanvas();
  popup->transform()->SetParent(_mainCanvas->transform(), true);
  // Each popup sorts by its own canvas's order.
  if (auto* canvas = popup->gameObject()->GetComponent<platform::Canvas>())
    canvas->overrideSorting = true;
  else
    platform::LogError("Popup \"" + popup->gameObject()->name() + "\" has no canvas of its own");
}

}  // namespace game
