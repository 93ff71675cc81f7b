/*
 * Keeps the progress counters within their ranges while they are loaded, earned, spent and saved.
 * Stored numbers come in through Load with a minimum and maximum, AddValue and AddCoins sum in 64
 * bits before clamping, and TrySpend refuses rather than go below zero. The level fields double as
 * indexes into the price tables, so their ranges also keep those lookups in bounds.
 */
#include "framework/progress/game_variables.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "framework/services/asset_path.h"
#include "framework/settings/game_settings.h"
#include "platform/input/input.h"
#include "platform/reactive/streams.h"

namespace game {

namespace {
constexpr int kNoLimit = std::numeric_limits<int>::max();
}

GameVariables::GameVariables(ISaveLoadService* saveLoadService, IAssetProvider* assetProvider)
    : _saveLoadService(saveLoadService) {
  for (const char* path : {AssetPath::SoldiersPath, AssetPath::SupportsPath, AssetPath::SkillsPath, AssetPath::UltimatePath})
    for (PropertySettings* s : assetProvider->GetAllDataAssets<PropertySettings>(path)) _allSettings.push_back(s);

  const auto onKey = [this](platform::Key key, auto action) {
    // Key and action are captured by value because the callback outlives this constructor.
    platform::rx::EveryUpdate([key, action] {
      if (platform::Input::KeyDown(key)) action();
    }).AddTo(_runSubscriptions);
  };
  onKey(platform::Key::W, [this] { AddEnergy(100); });
  onKey(platform::Key::G, [this] { AddCoins(5000); });
  onKey(platform::Key::H, [this] { AddCards(CardVeteran(5)); });

  platform::rx::Interval(RegenerationPeriod, [this] {
    // The cast drops the fraction: a maximum of 300 gives 3 per tick, and 350 gives 3.5 and so
    // also 3. AddEnergy stops at the maximum.
    AddEnergy(static_cast<int>(static_cast<float>(MaxEnergy()) * 0.01f));
  }).AddTo(_runSubscriptions);
}

int GameVariables::EneryUpgradePrice() const {
  const int level = _levelEnergy.Value();
  // Level 0 costs 250 and level 17 costs 2750; level 18 gives -1, an amount TrySpend refuses.
  return level >= MaxLevelEnergy ? -1 : _energyPrices[static_cast<size_t>(level)];
}

int GameVariables::SoldierUpgradePrice() const {
  // A negative level marks a finished track and must be caught before it becomes an index.
  return _levelSoldier < 0 ? -1 : _soldierPrice[static_cast<size_t>(_levelSoldier)];
}

int GameVariables::SupportUpgradePrice() const {
  return _levelSupport < 0 ? -1 : _supportPrice[static_cast<size_t>(_levelSupport)];
}

// Level 0 costs 250 and level 3 costs 3 * 250 + 250 = 1000.
int GameVariables::CoinsPrice() const {
  // No price an int cannot hold, whatever income level the store gave.
  const long long price = static_cast<long long>(_levelCoin.Value()) * _coinStep + DefaultCoinPrice;
  return static_cast<int>(std::min<long long>(price, kNoLimit));
}

void GameVariables::UpgradeCoinLevel() { AddValue(_levelCoin, 1, kNoLimit); }

void GameVariables::IterateLevelNumber() {
  if (_levelNumber == kNoLimit) return;
  SetLevelNumber(_levelNumber + 1);
}

void GameVariables::AddCoins(int value) {
  // The income level is added on every call, whatever the value: 100 coins at level 3 credit 103.
  const long long sum = static_cast<long long>(_coinsCount.Value()) + value + _levelCoin.Value();
  _coinsCount = static_cast<int>(std::clamp<long long>(sum, 0, MaxCoinsCount));
}

void GameVariables::AddValue(IntValue& property, int value, int max) {
  const long long sum = static_cast<long long>(property.Value()) + value;
  // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
  // its bounds cross.
  property = static_cast<int>(std::clamp<long long>(sum, 0, std::max(0, max)));
}

bool GameVariables::TrySpend(IntValue& property, int value) {
  // A negative amount would pass the balance test and then add to the counter, so it is refused
  // first.
  if (value < 0 || property.Value() < value) return false;
  property = property.Value() - value;
  return true;
}

void GameVariables::SetLevelNumber(int value) {
  if (value < 0) throw std::out_of_range("value: the level number must not be negative");
  if (value == _levelNumber) return;
  // Assigned and saved before the event, so a listener that reads LevelNumber() sees the new
  // number, already handed to the store.
  _levelNumber = value;
  SaveLevelNumber();
  ChangeLevelNumberEvent.Invoke(value);
}

int GameVariables::Load(const char* key, int def, int min, int max) {
  return ClampStored(key, _saveLoadService->LoadInt(key, def), min, max);
}

// Assigns the field directly, so loading neither writes the number back nor raises the change
// event.
void GameVariables::LoadLevelNumber() { _levelNumber = Load(LevelNumberSaveKey, DefaultLevelNumber, 0, kNoLimit); }

void GameVariables::SaveLevelNumber() { _saveLoadService->SaveInt(LevelNumberSaveKey, _levelNumber); }

void GameVariables::LoadCoinsCount() {
  _levelCoin = Load(LevelCoinSaveKey, DefaultLevelCoin, 0, kNoLimit);
  _coinsCount = Load(CoinsCountSaveKey, DefaultCoinsCount, 0, MaxCoinsCount);
}

void GameVariables::SaveCoinsCount() {
  _saveLoadService->SaveInt(LevelCoinSaveKey, _levelCoin.Value());
  _saveLoadService->SaveInt(CoinsCountSaveKey, _coinsCount.Value());
}

void GameVariables::LoadEnergy() {
  // The level comes first because MaxEnergy() depends on it: level 2 gives 2 * 50 + 300 = 400. The
  // energy itself is not stored, so it starts full.
  _levelEnergy = Load(LevelEnergySaveKey, DefaultLevelEnergy, 0, MaxLevelEnergy);
  _energyCount = MaxEnergy();
}

void GameVariables::SaveEnergy() { _saveLoadService->SaveInt(LevelEnergySaveKey, _levelEnergy.Value()); }

void GameVariables::UpgradeEnergyLevel() { _levelEnergy = std::clamp(_levelEnergy.Value() + 1, 0, MaxLevelEnergy); }

// The level is the index of the next price, and -1 means all are bought. With two soldier prices
// it goes 0, 1, -1 and then stays there.
void GameVariables::UpgradeSquadLevel(int& level, int prices) {
  if (level < 0) return;
  if (++level >= prices) level = -1;
}

void GameVariables::LoadAll() {
  LoadEnergy();
  LoadCoinsCount();
  LoadLevelNumber();
  for (PropertySettings* s : _allSettings) s->Load();
  // The minimum of -1 lets a finished track load as finished; the maximum is the last valid price
  // index.
  _levelSoldier = Load(LevelSoldierSaveKey, 0, -1, static_cast<int>(_soldierPrice.size()) - 1);
  _levelSupport = Load(LevelSupportSaveKey, 0, -1, static_cast<int>(_supportPrice.size()) - 1);
  _cardsVeteranCount = Load(CardVeteranSaveKey, 0, 0, kNoLimit);
  _cardsSwatCount = Load(CardSwatSaveKey, 0, 0, kNoLimit);
}

void GameVariables::SaveAll() {
  SaveCoinsCount();
  SaveLevelNumber();
  SaveEnergy();
  // The flags ride along with the next saving write.
  for (PropertySettings* s : _allSettings) s->Save();
  _saveLoadService->SaveInt(LevelSoldierSaveKey, _levelSoldier);
  _saveLoadService->SaveInt(LevelSupportSaveKey, _levelSupport);
  _saveLoadService->SaveInt(CardVeteranSaveKey, _cardsVeteranCount.Value());
  _saveLoadService->SaveInt(CardSwatSaveKey, _cardsSwatCount.Value());
}

void GameVariables::ClearProgress() {
  if (_levelNumber != 0) {
    _levelNumber = 0;
    SaveLevelNumber();
    ChangeLevelNumberEvent.Invoke(0);
  }
  // Changes only the value in memory; the stored coins follow with the next SaveCoinsCount().
  // Energy, upgrades and cards are left as they are.
  _coinsCount = 0;
}

void GameVariables::AddCards(const CardBase& card) {
  // The pointer form of dynamic_cast gives null for another class instead of throwing, and that
  // null selects the second counter.
  IntValue& counter = dynamic_cast<const CardVeteran*>(&card) ? _cardsVeteranCount : _cardsSwatCount;
  AddValue(counter, card.count, kNoLimit);
}

}  // namespace game
