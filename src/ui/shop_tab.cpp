/*
 * Builds the shop's cards from settings assets and applies each click to the asset and its card
 * together. ShopTab::Awake loads the lists and passes each to LoadGroup, which creates the cards
 * and binds their clicks to their group's Selection, a pair of pointers into ShopTab's own fields.
 * OnClick lets TryOpenOrBuy decide whether the item is owned, and only then moves the selection. A
 * DetailItem holds its own copies of the asset's flags, so a change to one has to be made to the
 * other as well.
 */
#include "ui/shop_tab.h"

#include "framework/events/uni_message.h"
#include "framework/progress/game_variables.h"
#include "framework/services/all_services.h"
#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "framework/settings/property_settings.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/types.h"
#include "platform/reactive/observable.h"
#include "platform/services/haptics.h"
#include "ui/group_viewer.h"

namespace game {

// ---- card ---------------------------------------------------------------------------------------

void DetailItem::Fields(platform::FieldTable& t) {
  ButtonAnimationBase::Fields(t);
  t.Add("_buyButton", &DetailItem::_buyButton)
      .Add("_description", &DetailItem::_description)
      .Add("_background", &DetailItem::_background)
      .Add("_foreground", &DetailItem::_foreground)
      .Add("_selectImage", &DetailItem::_selectImage)
      .Add("_backgroundForBuy", &DetailItem::_backgroundForBuy)
      .Add("_priceText", &DetailItem::_priceText)
      .Add("_lockText", &DetailItem::_lockText)
      .Add("_lock", &DetailItem::_lock)
      .Add("_priceField", &DetailItem::_priceField)
      .Add("_spriteSelect", &DetailItem::_spriteSelect);
}

// Stores the whole state before calling Initialized, which paints the card from these fields. The
// count of cards is watched last, when the lock text already has its limit and its source.
void DetailItem::Construct(IGameVariables* gameVariable, platform::Sprite* background, platform::Sprite* foreground,
                           platform::Sprite* backgroundSpriteLock, int price, int maxCards, bool isOpened,
                           bool isSelected, bool isLocked, const std::string& description) {
  if (_description) _description->text = description;
  _backgroundSprite = background;
  _price = price;
  _maxCards = maxCards;
  _isLocked = isLocked;
  _isSelected = isSelected;
  _isOpened = isOpened;
  if (_foreground) _foreground->sprite = foreground;
  _lockSprite = backgroundSpriteLock;
  // The template's own background sets the card's size, before the item's picture replaces it.
  if (_background) _background->SetNativeSize();
  _gameVariable = gameVariable;
  Initialized();
  if (_gameVariable)
    platform::rx::WatchValue<int>(_gameVariable->CardsVeteranCount(), [this](const int&) { RefreshTextLock(); }).AddTo(this);
}

// Repaints the card from its fields and can be run again after any change of flags, as SetOpen and
// SetUnLock do.
void DetailItem::Initialized() {
  RefreshTextLock();
  SetPrice(_price);
  // This only switches the frame on; SetUnselect is what switches it off.
  if (_isSelected && _selectImage) _selectImage->SetEnabled(true);
  if (_isLocked) {
    if (_background) _background->sprite = _lockSprite;
    if (_backgroundForBuy) _backgroundForBuy->SetEnabled(false);
    if (_lock) _lock->SetActive(true);
  } else {
    if (_lock) _lock->SetActive(false);
    if (_background) _background->sprite = _backgroundSprite;
    if (_foreground) _foreground->SetNativeSize();
  }
  // The price shows only between unlocking and buying: locked gives false, unlocked but not opened
  // gives true, opened gives false.
  const bool buyable = !_isOpened && !_isLocked;
  if (_priceField) _priceField->SetActive(buyable);
  if (_backgroundForBuy) _backgroundForBuy->SetEnabled(buyable);
}

void DetailItem::RefreshTextLock() {
  if (!_lockText) return;
  // With no game variables the count reads as zero, so a limit of 5 shows "0/5".
  const int have = _gameVariable ? _gameVariable->CardsVeteranCount().Value() : 0;
  _lockText->text = std::to_string(have) + "/" + std::to_string(_maxCards);
}

void DetailItem::SetPrice(int price) {
  if (_priceText) _priceText->text = "buy " + std::to_string(price);
}

void DetailItem::SetSelect() {
  _isSelected = true;
  if (_selectImage) _selectImage->SetEnabled(true);
}

void DetailItem::SetUnselect() {
  _isSelected = false;
  if (_selectImage) _selectImage->SetEnabled(false);
}

void DetailItem::SetOpen() {
  _isOpened = true;
  // Opening also clears the lock, since Initialized would otherwise still paint an opened card as
  // locked.
  _isLocked = false;
  Initialized();
}

void DetailItem::SetUnLock() {
  _isLocked = false;
  Initialized();
}

// ---- tab button ---------------------------------------------------------------------------------

void TabButtonExp::Fields(platform::FieldTable& t) {
  t.Add("_button", &TabButtonExp::_button)
      .Add("_showObjects", &TabButtonExp::_showObjects)
      .Add("_sprites", &TabButtonExp::_sprites)
      .Add("_background", &TabButtonExp::_background);
}

void TabButtonExp::SetActive() { Show(1, true); }
void TabButtonExp::SetUnactive() { Show(0, false); }

void TabButtonExp::Show(size_t sprite, bool shown) {
  // An index past the end keeps the current background: with a single sprite, SetActive shows the
  // objects but changes no picture.
  if (_background && sprite < _sprites.size()) _background->sprite = _sprites[sprite];
  for (auto& o : _showObjects)
    if (o) o->SetActive(shown);
}

// ---- shop ---------------------------------------------------------------------------------------

void ShopTab::Fields(platform::FieldTable& t) {
  t.Add("_buttons", &ShopTab::_buttons).Add("_groups", &ShopTab::_groups).Add("_itemTemplate", &ShopTab::_itemTemplate);
}

void ShopTab::Awake() {
  auto& services = AllServices::Container();
  IAssetProvider* assets = services.Single<IAssetProvider>();
  _gameVariable = services.Single<IGameVariables>();
  if (assets) {
    _soldierSettings = assets->GetAllDataAssets<UnitSettings>(AssetPath::SoldiersPath);
    _supportSettings = assets->GetAllDataAssets<UnitSettings>(AssetPath::SupportsPath);
    _skillSettings = assets->GetAllDataAssets<SkillSettings>(AssetPath::SkillsPath);
  }
  // The numbers are positions in _groups, and SelectedCard uses the same order: 0 soldiers, 1
  // skills, 2 supports. A change here has to be made there too.
  LoadGroup(_soldierSettings, 0, {&_lastSoldier, &_lastPropertySoldier});
  LoadGroup(_skillSettings, 1, {&_lastSkill, &_lastPropertySkill});
  LoadGroup(_supportSettings, 2, {&_lastSupport, &_lastPropertySupport});
  // The first tab counts as active; its look stays as authored until a tab is clicked.
  if (!_buttons.empty()) _activeTab = _buttons.front();
  for (auto& tab : _buttons) {
    if (!tab || !tab->Button()) continue;
    // The handler holds a Ref and tests it on each click, so a tab destroyed in the meantime is
    // ignored.
    platform::Ref<TabButtonExp> ref = tab;
    tab->Button()->OnClick([this, ref] {
      if (ref) ChangeTab(ref.Get());
    }).AddTo(this);
  }
}

// Each handler gets a copy of the Selection, but its pointers lead to the same two fields, so all
// cards of a group see the latest choice.
template <class TSettings>
void ShopTab::LoadGroup(const std::vector<TSettings*>& settings, size_t group, Selection selection) {
  GroupViewer* row = group < _groups.size() ? _groups[group].Get() : nullptr;
  if (!row) {
    platform::LogError(gameObject()->Path() + ": the shop has no group " + std::to_string(group));
    return;
  }
  for (TSettings* asset : settings) {
    // An item left out here gets no card and is not recorded as the group's selection, even if its
    // asset is flagged as selected.
    if (!asset->IsAvailableInUpgrade()) continue;
    DetailItem* card = CreateItem(asset);
    // CreateItem returns null only when the template is missing, which would be the same for every
    // further item, so the loop ends.
    if (!card) return;
    // Takes over the stored selection, so that the first click on another card can deselect this
    // one. If several assets are flagged, the last in the list is recorded.
    if (card->IsSelected()) {
      selection.card->Reset(card);
      *selection.asset = asset;
    }
    platform::Ref<DetailItem> ref(card);
    PropertySettings* item = asset;
    if (platform::Button* button = card->Button())
      button->OnClick([this, ref, item, selection] {
        if (ref) OnClick(ref.Get(), item, selection);
      }).AddTo(this);
    row->Add(card);
  }
}

DetailItem* ShopTab::CreateItem(PropertySettings* asset) {
  if (!_itemTemplate) {
    platform::LogError(gameObject()->Path() + ": the shop has no card template");
    return nullptr;
  }
  DetailItem* card = _itemTemplate.Instantiate();
  card->gameObject()->SetName(asset->name());
  card->Construct(_gameVariable, asset->BackgroundSprite(), asset->ForegroundSprite(), asset->BackgroundSpriteLock(),
                  asset->Price(), asset->MaxCards(), asset->IsOpened(), asset->IsSelected(), asset->IsLocked(),
                  asset->Description());
  return card;
}

void ShopTab::ChangeTab(TabButtonExp* tab) {
  // The old tab is switched off before the new one is switched on, so a second click on the active
  // tab, or an object both tabs show, ends up shown.
  if (_activeTab) _activeTab->SetUnactive();
  _activeTab.Reset(tab);
  if (tab) tab->SetActive();
}

// Returns true when the item is owned after the click. Take an item that needs 5 cards and costs
// 100 coins: the first click spends 5 cards and returns false, the second spends 100 coins and
// returns true, so buying also selects, and later clicks return true without spending.
bool ShopTab::TryOpenOrBuy(PropertySettings* asset, DetailItem* card) {
  if (!_gameVariable) return false;
  // The lock is tested before ownership, so a locked item always asks for cards first.
  if (asset->IsLocked()) {
    if (_gameVariable->TrySpendCards(asset->MaxCards())) {
      asset->SetIsLocked(false);
      card->SetUnLock();
    }
    return false;  // unlocking never selects
  }
  if (asset->IsOpened()) return true;
  // Spending comes before the flags change, so a refused payment leaves both the asset and the
  // card as they were.
  if (!_gameVariable->TrySpendCoins(asset->Price())) return false;
  asset->SetIsOpened(true);
  card->SetOpen();
  return true;
}

void ShopTab::OnClick(DetailItem* card, PropertySettings* asset, Selection selection) {
  if (!TryOpenOrBuy(asset, card)) return;
  // The previous choice is cleared before the new one is set. When the selected item is clicked
  // again both are the same asset, and the reverse order would leave it unselected; the two card
  // calls below follow the same rule.
  if (*selection.asset) (*selection.asset)->SetIsSelected(false);
  *selection.asset = asset;
  asset->SetIsSelected(true);
  if (*selection.card) (*selection.card)->SetUnselect();
  selection.card->Reset(card);
  card->SetSelect();
  // Published after the asset and card are updated, so a listener that reads the flags finds the
  // new choice.
  SendSelectMessage();
  platform::Haptics::Success();
}

void ShopTab::SendSelectMessage() { PublishMessage(this, MessageType::Selected); }

DetailItem* ShopTab::SelectedCard(size_t group) const {
  const platform::Ref<DetailItem>* cards[] = {&_lastSoldier, &_lastSkill, &_lastSupport};
  // A group number of 3 or more gives nullptr, as does a group with no selected card.
  return group < 3 ? cards[group]->Get() : nullptr;
}

CONVOY_COMPONENT(DetailItem);
CONVOY_COMPONENT(TabButtonExp);
CONVOY_COMPONENT(ShopTab);

}  // namespace game
