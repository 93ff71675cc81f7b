// Turns a level number into a live level: the template "Levels/Level<n>" (levels count from 0, named
// without gaps) instantiated into the freshly loaded level scene, and its root constructed. Past the
// last template a level from 1 to the last is drawn on every load (Level0, the first level a new
// player meets, never comes again).
#pragma once

#include <functional>

#include "framework/services/later_services.h"

namespace game {

class IAssetProvider;
class IEventBus;
class IGameVariables;
class ITemporaryLevelVariables;
class GameSettings;
class Level;

class LevelFactory final : public ILevelFactory {
 public:
  LevelFactory(IAssetProvider* assetProvider, IGameVariables* gameVariables,
               ITemporaryLevelVariables* temporaryLevelVariables, IEventBus* eventBus, ISoldierFactory* soldierFactory,
               GameSettings* gameSettings, IPlayerService* playerService);

  void CreateLevel(int levelNumber, std::function<void()> levelOnReady) override;
  void ClearLevel() override;

  // The template number a level number loads (draws past the last template).
  int TemplateNumber(int levelNumber, int templates) const;
  // The level root made by the last CreateLevel, while it lives.
  Level* Current() const { return _current.Get(); }

 private:
  IAssetProvider* _assetProvider;
  IEventBus* _eventBus;
  ISoldierFactory* _soldierFactory;
  IPlayerService* _playerService;
  int _levelsAmount = 0;
  platform::Ref<Level> _current;
};

}  // namespace game
