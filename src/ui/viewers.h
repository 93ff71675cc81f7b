// Views that popups carry: the level's progress along its track with the level number (PathViewer),
// and the art of the soldier, support and skill selected in the shop (SoldierViewer, SupportViewer,
// SkillViewer).
//
// PathViewer hides itself on level 0 and is refreshed when each level's play starts: it then follows
// the new level's track leader (0 at the start of the track, 1 at its end) every physics step, and
// leaves the fill as it was while no leader exists.
//
// A title viewer holds one title per kind of item ({"images": [...], "sprites": [...]}, sprite i for
// image i); it shows the title of the first selected asset of its list when it starts and after every
// `Selected` message. Soldiers: Newbie 0, Veteran 1, Swat 2; supports: Healer 0, Miner 1; skills:
// Snipe 0, Grenade 1, SZO 2. Another kind, or no selection, leaves the images as they are.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/spline/spline.h"
#include "platform/ui/widgets.h"

namespace game {

class AllServices;
class IEventBus;
class IGameVariables;
class IPlayerService;
class PropertySettings;
class SkillSettings;
class UnitSettings;

class PathViewer final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void Start() override;
  void OnDestroy() override;

  // Shows or hides the view for the level and takes the current track leader.
  void StartGame();
  // One progress update.
  void Run();

 private:
  void OnGamePlayStarted() { StartGame(); }

  platform::Ref<platform::Image> _foreground;
  platform::Ref<platform::Text> _levelField;
  platform::Ref<platform::SplineFollower> _follower;
  IGameVariables* _gamevariables = nullptr;
  IEventBus* _eventBus = nullptr;
  AllServices* _services = nullptr;
  IPlayerService* _playerService = nullptr;
};

class TitleUpgradeViwer : public platform::Component {
 public:
  struct SoldierTitle {
    std::vector<platform::Ref<platform::Image>> images;
    std::vector<platform::Sprite*> sprites;
  };

  static void Fields(platform::FieldTable& t);
  void Start() override;

  // Shows the title of the selected item.
  virtual void Initialize() = 0;
  // Gives every image of title `value` its sprite.
  void SetNewSprite(int value);
  const std::vector<SoldierTitle>& Titles() const { return soldierTitles; }

 protected:
  void SetSprites(platform::Image* image, platform::Sprite* sprite);
  // The title of the first selected asset of `list`, through `index` (-1: none).
  template <class TSettings, class F>
  void ShowFirstSelected(const std::vector<TSettings*>& list, F index);

  std::vector<SoldierTitle> soldierTitles;
  std::vector<UnitSettings*> soldierSettings;
  std::vector<UnitSettings*> supportSettings;
  std::vector<SkillSettings*> skillSettings;
};

class SoldierViewer final : public TitleUpgradeViwer {
 public:
  void Initialize() override;
};

class SupportViewer final : public TitleUpgradeViwer {
 public:
  void Initialize() override;
};

class SkillViewer final : public TitleUpgradeViwer {
 public:
  void Initialize() override;
};

}  // namespace game

template <>
struct platform::FieldCodec<game::TitleUpgradeViwer::SoldierTitle> {
  static void Read(const json& j, game::TitleUpgradeViwer::SoldierTitle& out, LoadContext& ctx);
};
