#include "level/level_factory.h"

#include <string>

#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "level/level.h"
#include "level/level_geometry.h"
#include "platform/core/log.h"
#include "platform/core/random.h"

namespace game {

LevelFactory::LevelFactory(IAssetProvider* assetProvider, IGameVariables*, ITemporaryLevelVariables*,
                           IEventBus* eventBus, ISoldierFactory* soldierFactory, GameSettings*,
                           IPlayerService* playerService)
    : _assetProvider(assetProvider),
      _eventBus(eventBus),
      _soldierFactory(soldierFactory),
      _playerService(playerService),
      _levelsAmount(assetProvider->GetAssetAmount(AssetPath::LevelsPath)) {
  platform::LogInfo(std::to_string(_levelsAmount));
}

int LevelFactory::TemplateNumber(int levelNumber, int templates) const {
  if (levelNumber <= templates - 1) return levelNumber;
  // With fewer than two templates there is nothing to draw from but the first level.
  if (templates < 2) return 0;
  return platform::Rng().Range(1, _levelsAmount);
}

void LevelFactory::CreateLevel(int levelNumber, std::function<void()> levelOnReady) {
  const int templates = static_cast<int>(_assetProvider->GetAllObjects<Level>(AssetPath::LevelsPath).size());
  const std::string path = std::string(AssetPath::LevelsPath) + "/Level" + std::to_string(TemplateNumber(levelNumber, templates));
  platform::LogInfo(path);
  // Refused here, as tools/validate-data refuses it: a level whose track or navigation mesh cannot
  // work would otherwise fail deep inside the build, or never end.
  const platform::Template* levelTemplate = _assetProvider->LoadTemplate(path);
  if (auto problems = levelTemplate ? LevelGeometryProblems(*levelTemplate) : std::vector<std::string>{}; !problems.empty()) {
    std::string msg;
    for (const auto& p : problems) msg += (msg.empty() ? "" : "\n") + p;
    throw platform::DataError(msg);
  }
  Level* level = _assetProvider->Instantiate<Level>(path);
  if (!level) throw platform::DataError(platform::Resources::FileOf(path) + ": has no Level on its root");
  _current.Reset(level);
  level->Construct(_eventBus, _soldierFactory, nullptr, _assetProvider, _playerService);
  if (levelOnReady) levelOnReady();
}

void LevelFactory::ClearLevel() { platform::LogInfo("Clear level"); }

}  // namespace game
