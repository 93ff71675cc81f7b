/*
 * Feeds two kinds of view. PathViewer takes the track leader's follower at start and at each play
 * start, then copies its percent into a fill image on every fixed update. The title viewers load
 * the unit and skill assets once, find the first selected one and turn its kind into an index into
 * `soldierTitles`, whose sprites go onto the images; a `Selected` message repeats the search. The
 * codec at the top reads those titles from the level's JSON and reports malformed ones.
 */
#include "ui/viewers.h"

#include <string>

#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/progress/game_variables.h"
#include "framework/services/all_services.h"
#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "framework/services/later_services.h"
#include "framework/settings/property_settings.h"
#include "level/track/trail_follower.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/types.h"
#include "platform/reactive/streams.h"

void platform::FieldCodec<game::TitleUpgradeViwer::SoldierTitle>::Read(const json& j,
                                                                        game::TitleUpgradeViwer::SoldierTitle& out,
                                                                        LoadContext& ctx) {
  if (!j.is_object()) {
    ctx.Error("expected a title {\"images\": [...], \"sprites\": [...]}, found " + JsonTypeName(j));
    return;
  }
  // Either key may be absent, but any other key is reported, so a misspelt field name does not
  // pass silently.
  for (const auto& [key, value] : j.items()) {
    PathScope s(ctx, key);
    if (key == "images")
      FieldCodec<decltype(out.images)>::Read(value, out.images, ctx);
    else if (key == "sprites")
      FieldCodec<decltype(out.sprites)>::Read(value, out.sprites, ctx);
    else
      ctx.Error("unknown field \"" + key + "\" (a title has \"images\" and \"sprites\")");
  }
  // Both keys are confirmed before they are indexed. Three images with two sprites are an error;
  // spare sprites are accepted, since SetNewSprite stops at the shorter list.
  if (j.contains("images") && j.contains("sprites") && j["sprites"].size() < j["images"].size())
    ctx.Error("a title needs a sprite for each of its " + std::to_string(j["images"].size()) + " images");
}

namespace game {

// ---- level progress -----------------------------------------------------------------------------

void PathViewer::Fields(platform::FieldTable& t) {
  t.Add("_foreground", &PathViewer::_foreground).Add("_levelField", &PathViewer::_levelField);
}

void PathViewer::Start() {
  _services = &AllServices::Container();
  _playerService = _services->Single<IPlayerService>();
  _gamevariables = _services->Single<IGameVariables>();
  _eventBus = _services->Single<IEventBus>();
  if (_eventBus) _eventBus->GamePlayStartEvent().Subscribe<&PathViewer::OnGamePlayStarted>(this);
  // Sets the view up at once, without waiting for the next play start.
  StartGame();
  platform::rx::EveryFixedUpdate([this] { Run(); }).AddTo(this);
}

void PathViewer::OnDestroy() {
  // The subscription is kept until destruction, not dropped on hiding, so that a view hidden on
  // level 0 can be shown again by a later play start.
  if (_eventBus) _eventBus->GamePlayStartEvent().Unsubscribe<&PathViewer::OnGamePlayStarted>(this);
}

void PathViewer::StartGame() {
  // Without the variables service the level counts as 0, which hides the view.
  const int level = _gamevariables ? _gamevariables->LevelNumber() : 0;
  if (level == 0)
    gameObject()->SetActive(false);
  else if (!gameObject()->activeInHierarchy())
    gameObject()->SetActive(true);
  TrailFollower* leader = _playerService ? _playerService->TrailFollower() : nullptr;
  // With no leader the old follower is dropped as well, so Run stops and does not go on tracking
  // the previous level.
  _follower.Reset(leader ? leader->SplineFollower() : nullptr);
  if (_levelField) _levelField->text = std::to_string(level);
}

void PathViewer::Run() {
  if (!_follower || !_foreground) return;
  // The percent is a fraction: 0.25 fills a quarter of the bar.
  _foreground->SetFillAmount(static_cast<float>(_follower->percent()));
}

// ---- selected-item titles -----------------------------------------------------------------------

void TitleUpgradeViwer::Fields(platform::FieldTable& t) { t.Add("soldierTitles", &TitleUpgradeViwer::soldierTitles); }

void TitleUpgradeViwer::Start() {
  if (IAssetProvider* assets = AllServices::Container().Single<IAssetProvider>()) {
    soldierSettings = assets->GetAllDataAssets<UnitSettings>(AssetPath::SoldiersPath);
    supportSettings = assets->GetAllDataAssets<UnitSettings>(AssetPath::SupportsPath);
    skillSettings = assets->GetAllDataAssets<SkillSettings>(AssetPath::SkillsPath);
  }
  // The asset lists must be loaded by now, because Initialize searches them; without a provider
  // they are empty and the images stay unchanged. This call shows a selection made before the view
  // started, the subscription below those made later.
  Initialize();
  ReceiveMessage(MessageType::Selected, [this](const UniMessage&) { Initialize(); }).AddTo(this);
}

void TitleUpgradeViwer::SetNewSprite(int value) {
  // With three titles the valid values are 0 to 2; 3 is logged and changes no image.
  if (value < 0 || value >= static_cast<int>(soldierTitles.size())) {
    platform::LogError(gameObject()->Path() + ": no title " + std::to_string(value));
    return;
  }
  const SoldierTitle& title = soldierTitles[static_cast<size_t>(value)];
  for (size_t i = 0; i < title.images.size() && i < title.sprites.size(); ++i)
    SetSprites(title.images[i].Get(), title.sprites[i]);
}

void TitleUpgradeViwer::SetSprites(platform::Image* image, platform::Sprite* sprite) {
  if (!image) return;
  image->sprite = sprite;
  // Has to follow the assignment, so that the image takes the size of the new sprite and not of
  // the old one.
  image->SetNativeSize();
}

// Only the first selected asset counts, even when its kind has no title: for an unselected Newbie,
// a selected Veteran and a selected Swat, the Veteran's 1 is shown and the search ends. List
// entries must not be null. The body is defined here, so viewers that use it belong in this file
// too.
template <class TSettings, class F>
void TitleUpgradeViwer::ShowFirstSelected(const std::vector<TSettings*>& list, F index) {
  for (TSettings* asset : list) {
    if (!asset->IsSelected()) continue;
    if (const int i = index(asset); i >= 0) SetNewSprite(i);
    return;
  }
}

void SoldierViewer::Initialize() {
  ShowFirstSelected(soldierSettings, [](const UnitSettings* s) {
    // The results are positions in the template's `soldierTitles`, so the titles must be listed in
    // this order; a Swat needs at least three of them.
    switch (s->SupportType()) {
      case SupportType::Newbie: return 0;
      case SupportType::Veteran: return 1;
      case SupportType::Swat: return 2;
      // Soldiers and supports share one enum, so the support kinds, which have no soldier title,
      // end up here.
      default: return -1;
    }
  });
}

void SupportViewer::Initialize() {
  ShowFirstSelected(supportSettings, [](const UnitSettings* s) {
    switch (s->SupportType()) {
      case SupportType::Healer: return 0;
      case SupportType::Miner: return 1;
      default: return -1;
    }
  });
}

void SkillViewer::Initialize() {
  ShowFirstSelected(skillSettings, [](const SkillSettings* s) {
    switch (s->Type()) {
      case SkillsType::Snipe: return 0;
      case SkillsType::Grenade: return 1;
      case SkillsType::SZO: return 2;
    }
    // Reached by a value outside the three cases; -1 makes ShowFirstSelected leave the images
    // alone.
    return -1;
  });
}

CONVOY_COMPONENT(PathViewer);
CONVOY_COMPONENT(SoldierViewer);
CONVOY_COMPONENT(SupportViewer);
CONVOY_COMPONENT(SkillViewer);

}  // namespace game
