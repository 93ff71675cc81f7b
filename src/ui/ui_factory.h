// Makes the main canvas and, under it, every popup of the game once, and hands out the same popup
// objects from then on. The canvas survives scene loads, and the popups with it.
#pragma once

#include <string>

#include "framework/services/all_services.h"
#include "platform/core/object.h"

namespace platform {
class Canvas;
class GameObject;
}

namespace game {

class IAssetProvider;
class Popup;
class StartPopup;
class OverlayPopup;
class WinPopup;
class LosePopup;
class SnipeSkillPopup;
class GrenadePopup;
class UpgradePopup;
class TutorPopup;

class IUiFactory : public IService {
 public:
  virtual StartPopup* GetStartPopup() = 0;
  virtual OverlayPopup* GetOverlayPopup() = 0;
  virtual WinPopup* GetWinPopup() = 0;
  virtual LosePopup* GetLosePopup() = 0;
  virtual SnipeSkillPopup* GetSnipePopup() = 0;
  virtual GrenadePopup* GetGrenadePopup() = 0;
  virtual UpgradePopup* GetUpgradePopup() = 0;
  virtual TutorPopup* GetTutorPopup() = 0;
};

class UiFactory final : public IUiFactory {
 public:
  // Makes the canvas and the popups at once (all but the tutorial's); the start popup opens itself.
  explicit UiFactory(IAssetProvider* assetProvider);

  StartPopup* GetStartPopup() override;
  OverlayPopup* GetOverlayPopup() override;
  WinPopup* GetWinPopup() override;
  LosePopup* GetLosePopup() override;
  SnipeSkillPopup* GetSnipePopup() override;
  GrenadePopup* GetGrenadePopup() override;
  UpgradePopup* GetUpgradePopup() override;
  TutorPopup* GetTutorPopup() override;

  platform::GameObject* MainCanvas() const;

 private:
  void InitializePopups();
  void CreateMainCanvas();
  Popup* CreatePopupAndAddToCanvas(const std::string& path);
  void AddToMainCanvas(Popup* popup);
  // The cached popup, made anew from its template when the slot is empty or its popup was destroyed.
  template <class T>
  T* Get(platform::Ref<T>& slot, const char* path);

  IAssetProvider* const _assetProvider;
  platform::Ref<StartPopup> _startPopup;
  platform::Ref<OverlayPopup> _overlayPopup;
  platform::Ref<WinPopup> _winPopup;
  platform::Ref<LosePopup> _losePopup;
  platform::Ref<SnipeSkillPopup> _skillPopup;
  platform::Ref<GrenadePopup> _grenadePopup;
  platform::Ref<TutorPopup> _tutorPopup;
  platform::Ref<platform::Canvas> _mainCanvas;
  platform::Ref<UpgradePopup> _upgradePopup;
};

}  // namespace game
