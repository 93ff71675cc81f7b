// The in-level action bar: four item buttons, one per category (the selected soldier, support and
// skill, and the tank), and the coin counter that flying icons head for.
//
// A click publishes the item's order with its kind as payload, sender the bar: CreateSupports with a
// SupportType (soldiers and supports alike), CreateSkills with a SkillsType, CreateUltimate with an
// UltimateType, each after a haptic pulse (medium, medium, heavy) and the log line "Send <name>".
// Items not usable anywhere act only while the truck stands at a stop point (EnterToPoint up to
// ExitFromPoint; false again at every level load). The bar never looks at energy: the convoy service
// pays for what it serves.
//
// The items are made anew by every LoadGroup() and named "Item0" to "Item3" in that order, so a
// script clicks "MainCanvas/OverlayPopup/**/Item2" for the skill. A category with no selected item
// logs an error and offers its first item.
#pragma once

#include <vector>

#include "platform/core/template.h"
#include "ui/popup.h"

namespace game {

class GroupViewer;
class IEventBus;
class ItemSkill;
class PropertySettings;

class OverlayPopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  void OnDestroy() override;

  // Rebuilds the bar's item buttons from the current selection.
  void LoadGroup();
  // The coin counter, target of the flying coin and card icons.
  platform::Transform* CounterCash() const { return _counterCash ? _counterCash.Get() : transform(); }
  // The row of item buttons (soldier, support, skill, tank at indices 0 to 3).
  GroupViewer* GetGroupViewer() const { return _groupViewer.Get(); }
  // The truck stands at a stop point.
  bool OnPoint() const { return _onPoint; }

 protected:
  void OnInitialization() override;

 private:
  // The first selected item of a category, else (with an error) its first item, else nullptr.
  PropertySettings* GetUnitSettings(const std::vector<PropertySettings*>& settings, const char* folder) const;
  void AddToGroup(PropertySettings* asset, const char* name);
  ItemSkill* CreateDetailItem(PropertySettings* asset);
  void SendMessage(PropertySettings* asset);
  void EventBusOnLevelFinishedEvent();
  void EventBusOnLevelLoadedEvent() { _onPoint = false; }

  platform::Ref<GroupViewer> _groupViewer;
  platform::Ref<platform::Transform> _counterCash;
  platform::Prefab<ItemSkill> _itemTemplate;
  IEventBus* _eventBus = nullptr;
  std::vector<PropertySettings*> _soldierSettings;
  std::vector<PropertySettings*> _supportSettings;
  std::vector<PropertySettings*> _skillSettings;
  std::vector<PropertySettings*> _ultimateSettings;
  bool _onPoint = false;
};

}  // namespace game
