// Stand-ins for the services that the combat and UI work builds. Each is registered in its
// service's slot by the bootstrap state and does the least that keeps the level loop whole; the work
// that builds a service replaces its placeholder there.
#pragma once

#include <vector>

#include "framework/services/later_services.h"
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace game {

class IAssetProvider;
class IEventBus;
class IGameVariables;
class IUiFactory;

class PlaceholderBulletFactory final : public IBulletFactory {};

// Lends real icons made from "UI/MoveCash" and "UI/MoveCard" under the action bar, and takes each back
// (inactive) when it stops.
class PlaceholderPoolUI final : public IPoolUI {
 public:
  PlaceholderPoolUI(IAssetProvider* assetProvider, IUiFactory* uiFactory);
  MoveIcon* GetCard() override;
  MoveIcon* GetCash() override;

 private:
  MoveIcon* Take(std::vector<platform::Ref<MoveIcon>>& idle, const char* path);
  void OnStoppedCash(MoveIcon* icon);
  void OnStoppedCard(MoveIcon* icon);

  IAssetProvider* _assetProvider;
  IUiFactory* _uiFactory;
  std::vector<platform::Ref<MoveIcon>> _cash;
  std::vector<platform::Ref<MoveIcon>> _cards;
};

}  // namespace game
