// The shop between levels: a card (DetailItem) for every soldier, skill and support item offered in
// the shop, in three groups behind three tab buttons (TabButtonExp). A click walks a card's item
// forward: a locked item is unlocked with veteran cards ("{have}/{need}" on its lock), an unlocked one
// is bought with coins ("buy {price}"), an owned one is selected, which deselects the group's previous
// choice, publishes `Selected` and plays a success pulse. Unlocking never selects; too few cards or
// coins change nothing. The flags live on the shared item assets, so the action bar's next LoadGroup
// offers the new choice; they are stored when the next level ends.
//
// Cards are named after their asset ("MainCanvas/UpgradePopup/Body/Shop/Soldiers/Content/Veteran").
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/template.h"
#include "platform/ui/widgets.h"
#include "ui/item_skill.h"

namespace game {

class GroupViewer;
class IGameVariables;
class PropertySettings;
class SkillSettings;
class UnitSettings;

class DetailItem final : public ItemBase {
 public:
  static void Fields(platform::FieldTable& t);

  void Construct(IGameVariables* gameVariable, platform::Sprite* background, platform::Sprite* foreground,
                 platform::Sprite* backgroundSpriteLock, int price, int maxCards, bool isOpened, bool isSelected,
                 bool isLocked, const std::string& description);
  // Shows the card's state: lock, price, selection frame.
  void Initialized();
  void RefreshTextLock();
  void SetPrice(int price);
  void SetSelect();
  void SetUnselect();
  void SetOpen();
  void SetUnLock();

  platform::Button* BuyButton() const { return _buyButton.Get(); }
  bool IsOpened() const { return _isOpened; }
  bool IsSelected() const { return _isSelected; }
  bool IsLocked() const { return _isLocked; }

 protected:
  void Initialize() override {}

 private:
  platform::Ref<platform::Button> _buyButton;
  platform::Ref<platform::Text> _description;
  platform::Ref<platform::Image> _background;
  platform::Ref<platform::Image> _foreground;
  platform::Ref<platform::Image> _selectImage;
  platform::Ref<platform::Image> _backgroundForBuy;
  platform::Ref<platform::Text> _priceText;
  platform::Ref<platform::Text> _lockText;
  platform::Ref<platform::GameObject> _lock;
  platform::Ref<platform::GameObject> _priceField;
  platform::Sprite* _spriteSelect = nullptr;
  platform::Sprite* _lockSprite = nullptr;
  bool _isOpened = false;
  bool _isSelected = false;
  bool _isLocked = false;
  int _price = 0;
  int _maxCards = 0;
  platform::Sprite* _backgroundSprite = nullptr;
  IGameVariables* _gameVariable = nullptr;
};

class TabButtonExp final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  platform::Button* Button() const { return _button.Get(); }
  // The active look (`_sprites[1]`) and every shown object active.
  void SetActive();
  // The inactive look (`_sprites[0]`) and every shown object inactive.
  void SetUnactive();

 private:
  void Show(size_t sprite, bool shown);

  platform::Ref<platform::Button> _button;
  std::vector<platform::Ref<platform::GameObject>> _showObjects;
  std::vector<platform::Sprite*> _sprites;
  platform::Ref<platform::Image> _background;
};

class ShopTab final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  // Builds every card, once.
  void Awake() override;

  void ChangeTab(TabButtonExp* tab);
  TabButtonExp* ActiveTab() const { return _activeTab.Get(); }
  // The selected card of a group (0 soldiers, 1 skills, 2 support units), or nullptr.
  DetailItem* SelectedCard(size_t group) const;

 private:
  // One group's selection.
  struct Selection {
    platform::Ref<DetailItem>* card;
    PropertySettings** asset;
  };
  template <class TSettings>
  void LoadGroup(const std::vector<TSettings*>& settings, size_t group, Selection selection);
  DetailItem* CreateItem(PropertySettings* asset);
  bool TryOpenOrBuy(PropertySettings* asset, DetailItem* card);
  void OnClick(DetailItem* card, PropertySettings* asset, Selection selection);
  void SendSelectMessage();

  std::vector<platform::Ref<TabButtonExp>> _buttons;
  std::vector<platform::Ref<GroupViewer>> _groups;
  platform::Prefab<DetailItem> _itemTemplate;
  std::vector<UnitSettings*> _soldierSettings;
  std::vector<UnitSettings*> _supportSettings;
  std::vector<SkillSettings*> _skillSettings;
  platform::Ref<TabButtonExp> _activeTab;
  platform::Ref<DetailItem> _lastSoldier, _lastSupport, _lastSkill;
  PropertySettings* _lastPropertySoldier = nullptr;
  PropertySettings* _lastPropertySupport = nullptr;
  PropertySettings* _lastPropertySkill = nullptr;
  IGameVariables* _gameVariable = nullptr;
};

}  // namespace game
