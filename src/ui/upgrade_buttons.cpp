/*
 * Sells upgrades for coins through two families of buttons. A squad button sets itself up once, on
 * its first enabling or start, and rereads price and count at each enabling and after each
 * purchase. An income or energy button instead watches its level and the wallet, so its label and
 * look change without being enabled again. In both, the coins are taken first and the level rises
 * only if that succeeded. The subclasses supply just the price, the level and the counters.
 */
#include "ui/upgrade_buttons.h"

#include <string>

#include "framework/progress/game_variables.h"
#include "framework/services/all_services.h"
#include "framework/settings/game_settings.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/types.h"
#include "platform/reactive/observable.h"

namespace game {

// ---- squad buttons ------------------------------------------------------------------------------

void UpgradeButton::Fields(platform::FieldTable& t) {
  t.Add("_priceField", &UpgradeButton::_priceField)
      .Add("_countField", &UpgradeButton::_countField)
      .Add("buttonAnimation", &UpgradeButton::buttonAnimation)
      .Add("press", &UpgradeButton::press)
      .Add("show", &UpgradeButton::show);
}

void UpgradeButton::OnEnable() {
  if (!_isInitialize) Init();
  Enabled();
}

void UpgradeButton::Start() {
  // OnEnable may have done the setup already. A second Init would add a second click handler, and
  // one click would then buy twice.
  if (!_isInitialize) Init();
}

void UpgradeButton::Init() {
  gameVariables = AllServices::Container().Single<IGameVariables>();
  gameSettings = AllServices::Container().Single<GameSettings>();
  _button.Reset(gameObject()->GetComponent<platform::Button>());
  if (_button)
    _button->OnClick([this] {
      // The press clip starts before the purchase is tried, so a refused click is animated too.
      Play(press);
      Upgrade();
    }).AddTo(this);
  Initialize();
  _isInitialize = true;
}

void UpgradeButton::Play(const platform::ClipHandle& clip) {
  if (buttonAnimation && clip) buttonAnimation->Play(clip->clipName());
}

void UpgradeButton::Initialize() { RefreshFields(); }

void UpgradeButton::Enabled() {
  // The Price, Count and MaxCount overrides use both services without a check, so each caller has
  // to test them first.
  if (!gameVariables || !gameSettings) return;
  // A negative price means that nothing is left to buy; the button hides before `show` is played.
  if (Price() < 0) {
    gameObject()->SetActive(false);
    return;
  }
  Play(show);
  RefreshFields();
}

void UpgradeButton::Upgrade() {
  // Logged before the wallet is asked, so refused clicks appear in the log as well.
  platform::LogInfo(LogLine());
  // The payment is the last test: it runs only with both services present, and a refusal leaves
  // level and count untouched.
  if (!gameVariables || !gameSettings || !gameVariables->TrySpendCoins(Price())) return;
  RaiseLevel();
  // Read after RaiseLevel, so this is the price of the next upgrade, not the one just paid.
  const int price = Price();
  // With 2 squads of at most 5, the setting becomes 3 and RefreshFields then writes "3/5".
  SetCountValue(Count() + 1);
  if (price <= 0)
    gameObject()->SetActive(false);
  else
    SetPrice(price);
  RefreshFields();
}

void UpgradeButton::SetPrice(int price) {
  if (_priceField) _priceField->text = "upgrade " + std::to_string(price);
}

void UpgradeButton::SetCount(int current, int max) {
  if (_countField) _countField->text = std::to_string(current) + "/" + std::to_string(max);
}

void UpgradeButton::RefreshFields() {
  if (!gameVariables || !gameSettings) return;
  SetPrice(Price());
  SetCount(Count(), MaxCount());
}

int UpgradeCountSoldiers::Price() const { return gameVariables->SoldierUpgradePrice(); }
void UpgradeCountSoldiers::RaiseLevel() { gameVariables->UpgradeSoldierLevel(); }
int UpgradeCountSoldiers::Count() const { return gameSettings->CountSoldierSquad(); }
void UpgradeCountSoldiers::SetCountValue(int count) { gameSettings->SetCountSoldierSquad(count); }
int UpgradeCountSoldiers::MaxCount() const { return gameSettings->MaxCountSoldierSquad(); }

int UpgradeCountSupport::Price() const { return gameVariables->SupportUpgradePrice(); }
void UpgradeCountSupport::RaiseLevel() { gameVariables->UpgradeSupportLevel(); }
int UpgradeCountSupport::Count() const { return gameSettings->CountSupportSquad(); }
void UpgradeCountSupport::SetCountValue(int count) { gameSettings->SetCountSupportSquad(count); }
int UpgradeCountSupport::MaxCount() const { return gameSettings->MaxCountSupportSquad(); }

// ---- income and energy buttons ------------------------------------------------------------------

void ButtonBase::Fields(platform::FieldTable& t) {
  ButtonAnimationBase::Fields(t);
  t.Add("_icons", &ButtonBase::_icons)
      .Add("_activeSprites", &ButtonBase::_activeSprites)
      .Add("_unactiveSprites", &ButtonBase::_unactiveSprites);
}

void ButtonBase::SetActive() {
  // `_isActive` starts true, so a first SetActive swaps nothing: the template has to show the
  // affordable sprites from the start.
  if (_isActive) return;
  _isActive = true;
  Show(_activeSprites);
}

void ButtonBase::SetUnactive() {
  if (!_isActive) return;
  _isActive = false;
  Show(_unactiveSprites);
}

void ButtonBase::Show(const std::vector<platform::Sprite*>& sprites) {
  // Sprite i belongs to icon i, and the shorter list sets the end: with 3 icons and 2 sprites the
  // third icon keeps its picture.
  for (size_t i = 0; i < _icons.size() && i < sprites.size(); ++i)
    if (_icons[i]) _icons[i]->sprite = sprites[i];
}

void PricedUpgrade::Fields(platform::FieldTable& t) {
  ButtonBase::Fields(t);
  t.Add("_priceField", &PricedUpgrade::_priceField);
}

void PricedUpgrade::SetText(int value) {
  // Prices of -1, 0 and 250 give "MAX", "0" and "250".
  if (_priceField) _priceField->text = value < 0 ? "MAX" : std::to_string(value);
}

void PricedUpgrade::Initialize() {
  _gameVariables = AllServices::Container().Single<IGameVariables>();
  // Level and Price use the service unchecked, so without it nothing is watched and the click
  // stays unwired.
  if (!_gameVariables) return;
  platform::rx::WatchValue<int>(Level(), [this](const int&) { SetText(Price()); }).AddTo(this);
  platform::rx::WatchValue<int>(_gameVariables->CoinsCount(), [this](const int& wallet) {
    const int price = Price();
    // At a price of 100 a wallet of 90 gives the unaffordable look and one of 100 the affordable
    // look. The sign is tested first because any wallet would pass the comparison with -1.
    if (price < 0 || wallet < price)
      SetUnactive();
    else
      SetActive();
  }).AddTo(this);
  if (button) button->OnClick([this] { Buy(); }).AddTo(this);
}

void IncomeUp::UpgradeCoin() {
  // Price is read before the level rises, so the current level's price is what gets paid.
  if (_gameVariables && _gameVariables->TrySpendCoins(Price())) _gameVariables->UpgradeCoinLevel();
}
int IncomeUp::Price() const { return _gameVariables->CoinsPrice(); }
const platform::ObservableValue<int>& IncomeUp::Level() const { return _gameVariables->LevelCoin(); }

void PowerUp::UpgradeEnergy() {
  // At the cap the price is -1, which no wallet pays.
  if (_gameVariables && _gameVariables->TrySpendCoins(Price())) _gameVariables->UpgradeEnergyLevel();
}
int PowerUp::Price() const { return _gameVariables->EneryUpgradePrice(); }
const platform::ObservableValue<int>& PowerUp::Level() const { return _gameVariables->LevelEnergy(); }

CONVOY_COMPONENT(UpgradeCountSoldiers);
CONVOY_COMPONENT(UpgradeCountSupport);
CONVOY_COMPONENT(IncomeUp);
CONVOY_COMPONENT(PowerUp);

}  // namespace game
