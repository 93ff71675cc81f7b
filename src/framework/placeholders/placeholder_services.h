// Stand-ins for the services that the level, combat, UI and analytics work builds. Each is registered
// in its service's slot by the bootstrap state and does the least that keeps the level loop whole;
// the work that builds a service replaces its placeholder there.
//
// The placeholder level has a developer aid for headless runs until real levels exist: F1 raises
// PlayerWinEvent and F2 PlayerLoseEvent (a script's `key F1`). It goes with the placeholder.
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

class PlaceholderSoldierFactory final : public ISoldierFactory {};
class PlaceholderBulletFactory final : public IBulletFactory {};

class PlaceholderPlayerService final : public IPlayerService {
 public:
  int CountTanks() const override { return 0; }
};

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

// Puts a bare level root into the level scene.
class PlaceholderLevelFactory final : public ILevelFactory {
 public:
  explicit PlaceholderLevelFactory(IAssetProvider* assetProvider);
  void CreateLevel(int levelNumber, std::function<void()> levelOnReady) override;
  void ClearLevel() override;
};

// The placeholder level's root: the win and lose keys.
class PlaceholderLevel final : public platform::Component {
 public:
  void Update() override;
};

}  // namespace game
