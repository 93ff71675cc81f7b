/*
 * Turns four lists of settings assets into clickable items, and turns a click on one of them into
 * a message. OnInitialization, called by Popup::Awake, fills the lists and sets up the listeners,
 * so it has to run before LoadGroup. LoadGroup picks one asset per list and hands the items built
 * from them to the group viewer. Each item's click ends in SendMessage, which reads _onPoint, the
 * flag kept current by the point messages and by level loads.
 */
#include "ui/overlay_popup.h"

#include <string>

#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "framework/settings/property_settings.h"
#include "platform/core/log.h"
#include "platform/core/types.h"
#include "platform/services/haptics.h"
#include "ui/group_viewer.h"
#include "ui/item_skill.h"

namespace game {

void OverlayPopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_groupViewer", &OverlayPopup::_groupViewer)
      .Add("_counterCash", &OverlayPopup::_counterCash)
      .Add("_itemTemplate", &OverlayPopup::_itemTemplate);
}

// Both services are tested before use. With no asset provider the four lists stay empty, and
// LoadGroup then logs an error for each category and adds nothing.
void OverlayPopup::OnInitialization() {
  _eventBus = AllServices::Container().Single<IEventBus>();
  const auto load = [](const char* path) {
    return AllServices::Container().Single<IAssetProvider>()->GetAllDataAssets<PropertySettings>(path);
  };
  if (AllServices::Container().Single<IAssetProvider>()) {
    // The lists hold pointers to shared assets, not copies of their flags, so a selection made
    // later is seen by the next LoadGroup without loading again.
    _soldierSettings = load(AssetPath::SoldiersPath);
    _supportSettings = load(AssetPath::SupportsPath);
    _skillSettings = load(AssetPath::SkillsPath);
    _ultimateSettings = load(AssetPath::UltimatePath);
  }
  if (_eventBus) {
    _eventBus->LevelFinishedEvent().Subscribe<&OverlayPopup::EventBusOnLevelFinishedEvent>(this);
    // A level lost at a point does not leave the next level's bar acting as if it stood at one.
    _eventBus->LevelLoadedEvent().Subscribe<&OverlayPopup::EventBusOnLevelLoadedEvent>(this);
  }
  ReceiveMessage(MessageType::EnterToPoint, [this](const UniMessage&) { _onPoint = true; }).AddTo(this);
  ReceiveMessage(MessageType::ExitFromPoint, [this](const UniMessage&) { _onPoint = false; }).AddTo(this);
}

// The bus subscriptions refer to this object and carry no AddTo, unlike the two message listeners,
// so they are removed by hand here.
void OverlayPopup::OnDestroy() {
  if (!_eventBus) return;
  _eventBus->LevelFinishedEvent().Unsubscribe<&OverlayPopup::EventBusOnLevelFinishedEvent>(this);
  _eventBus->LevelLoadedEvent().Unsubscribe<&OverlayPopup::EventBusOnLevelLoadedEvent>(this);
}

void OverlayPopup::LoadGroup() {
  // The four picks come before the viewer test, so a category without a selection is logged even
  // when there is no viewer to fill.
  PropertySettings* soldier = GetUnitSettings(_soldierSettings, AssetPath::SoldiersPath);
  PropertySettings* support = GetUnitSettings(_supportSettings, AssetPath::SupportsPath);
  PropertySettings* skill = GetUnitSettings(_skillSettings, AssetPath::SkillsPath);
  PropertySettings* ultimate = GetUnitSettings(_ultimateSettings, AssetPath::UltimatePath);
  if (!_groupViewer) {
    platform::LogError(gameObject()->Path() + ": the action bar has no GroupViewer");
    return;
  }
  // Without this, a second call would add its items next to those of the previous selection.
  _groupViewer->Clear();
  AddToGroup(soldier, "Item0");
  AddToGroup(support, "Item1");
  // The name belongs to the category, not to the count of items added: with no support on offer,
  // the skill is still "Item2".
  AddToGroup(skill, "Item2");
  AddToGroup(ultimate, "Item3");
}

PropertySettings* OverlayPopup::GetUnitSettings(const std::vector<PropertySettings*>& settings, const char* folder) const {
  PropertySettings* offered = SelectedOrFirst(settings);
  if (!offered)
    platform::LogError(std::string("Action bar: \"") + folder + "\" holds no item");
  else if (!offered->IsSelected())
    platform::LogError(std::string("Action bar: no item of \"") + folder + "\" is selected; offering " + offered->name());
  return offered;
}

// A null asset or a missing template skips this category alone; the others are still added.
void OverlayPopup::AddToGroup(PropertySettings* asset, const char* name) {
  if (!asset) return;
  ItemSkill* item = CreateDetailItem(asset);
  if (!item) return;
  item->gameObject()->SetName(name);
  _groupViewer->Add(item);
}

ItemSkill* OverlayPopup::CreateDetailItem(PropertySettings* asset) {
  if (!_itemTemplate) {
    platform::LogError(gameObject()->Path() + ": the action bar has no item template");
    return nullptr;
  }
  ItemSkill* item = _itemTemplate.Instantiate(transform());
  // The foreground goes before the background here, while DetailItem::Construct takes the
  // background first.
  item->Construct(asset->ForegroundSprite(), asset->BackgroundSprite(), asset->Duration(), asset->Energy());
  if (platform::Button* button = item->Button())
    button->OnClick([this, asset] { SendMessage(asset); }).AddTo(item);
  return item;
}

void OverlayPopup::SendMessage(PropertySettings* asset) {
  // This test comes before the log line, so a click on a point-only item away from a point leaves
  // no trace: no log, no haptic pulse, no message.
  if (!asset->IsUseAnywhere() && !_onPoint) return;
  platform::LogInfo("Send " + asset->Description());
  // The asset's dynamic type picks the message. Soldiers and supports are both UnitSettings and
  // share the first branch.
  if (auto* unit = dynamic_cast<UnitSettings*>(asset)) {
    platform::Haptics::Medium();
    PublishMessage(this, MessageType::CreateSupports, unit->SupportType());
  } else if (auto* skill = dynamic_cast<SkillSettings*>(asset)) {
    platform::Haptics::Medium();
    PublishMessage(this, MessageType::CreateSkills, skill->Type());
  } else if (auto* ultimate = dynamic_cast<UltimateSettings*>(asset)) {
    platform::Haptics::Heavy();
    PublishMessage(this, MessageType::CreateUltimate, ultimate->Type());
  }
}

void OverlayPopup::EventBusOnLevelFinishedEvent() {
  _eventBus->LevelFinishedEvent().Unsubscribe<&OverlayPopup::EventBusOnLevelFinishedEvent>(this);
  ClosePopup();
}

CONVOY_COMPONENT(OverlayPopup);

}  // namespace game
