// The player's lasting progress: the wallet, the energy that deploying costs and that refills on its
// own, the three upgrade tracks (energy capacity, coin income, extra soldier and support squads), the
// reward cards, the level number and the stored flags of every shop item.
//
// Stored keys (integers): "LevelNumber", "LevelEnergy", "LevelCoin", "CoinsCount", "SoldierCount",
// "SupportCount", "CardVeteran", "CardSwat", plus each item's "Open"/"Select"/"Lock" flags. The level
// number is written at once when it changes; everything else only by SaveAll(), which the win and lose
// states run when they exit (a won level's advance goes into that same commit). Spending, adding and
// upgrading store nothing by themselves.
//
// From construction on, energy regenerates every 0.1 s of scaled time (1% of the maximum) and the
// developer keys are live: W adds 100 energy, G credits 5000 coins, H adds 5 veteran cards.
#pragma once

#include <array>
#include <vector>

#include "framework/progress/cards.h"
#include "framework/services/asset_provider.h"
#include "framework/services/save_load_service.h"
#include "framework/settings/property_settings.h"
#include "platform/core/subscription.h"
#include "platform/reactive/event.h"
#include "platform/reactive/observable.h"

namespace game {

using IntValue = platform::ObservableValue<int>;

class IGameVariables : public IService {
 public:
  // Raised with the new level number when it changes.
  platform::Event<int> ChangeLevelNumberEvent;

  virtual int LevelNumber() const = 0;
  virtual int MaxEnergy() const = 0;
  // The price of the next energy upgrade; -1 once the energy level is at its cap.
  virtual int EneryUpgradePrice() const = 0;
  virtual const IntValue& CoinsCount() const = 0;
  virtual const IntValue& EnergyCount() const = 0;
  virtual const IntValue& LevelEnergy() const = 0;
  virtual const IntValue& LevelCoin() const = 0;
  // The price of the next income upgrade.
  virtual int CoinsPrice() const = 0;
  // The price of the next squad upgrade; -1 once all are bought.
  virtual int SoldierUpgradePrice() const = 0;
  virtual int SupportUpgradePrice() const = 0;
  virtual const IntValue& CardsVeteranCount() const = 0;
  virtual const IntValue& CardsSwatCount() const = 0;

  virtual void IterateLevelNumber() = 0;
  // Credits the wallet with value plus the income level, capped at 999999 and never below 0.
  virtual void AddCoins(int value) = 0;
  // False, and nothing changes, when the wallet is short or the amount is negative.
  virtual bool TrySpendCoins(int value) = 0;
  virtual void AddEnergy(int value) = 0;
  virtual bool TrySpendEnergy(int value) = 0;
  virtual void LoadLevelNumber() = 0;
  virtual void SaveLevelNumber() = 0;
  virtual void LoadCoinsCount() = 0;
  virtual void SaveCoinsCount() = 0;
  virtual void LoadEnergy() = 0;
  virtual void SaveEnergy() = 0;
  // Raises the energy level by one; does nothing at the cap.
  virtual void UpgradeEnergyLevel() = 0;
  virtual void LoadAll() = 0;
  virtual void SaveAll() = 0;
  virtual void ClearProgress() = 0;
  virtual void UpgradeCoinLevel() = 0;
  virtual void UpgradeSoldierLevel() = 0;
  virtual void UpgradeSupportLevel() = 0;
  // A CardVeteran goes to the veteran cards, any other card to the SWAT cards.
  virtual void AddCards(const CardBase& card) = 0;
  // Spends veteran cards; false, and nothing changes, when there are too few or the amount is negative.
  virtual bool TrySpendCards(int value) = 0;
};

class GameVariables final : public IGameVariables {
 public:
  GameVariables(ISaveLoadService* saveLoadService, IAssetProvider* assetProvider);

  int LevelNumber() const override { return _levelNumber; }
  int MaxEnergy() const override { return _levelEnergy.Value() * _energyStep + DefaultEnergyMaxCount; }
  int EneryUpgradePrice() const override;
  const IntValue& CoinsCount() const override { return _coinsCount; }
  const IntValue& EnergyCount() const override { return _energyCount; }
  const IntValue& LevelEnergy() const override { return _levelEnergy; }
  const IntValue& LevelCoin() const override { return _levelCoin; }
  int CoinsPrice() const override;
  int SoldierUpgradePrice() const override;
  int SupportUpgradePrice() const override;
  const IntValue& CardsVeteranCount() const override { return _cardsVeteranCount; }
  const IntValue& CardsSwatCount() const override { return _cardsSwatCount; }

  // At the largest number the level number stays: the levels past the last are drawn at random anyway.
  void IterateLevelNumber() override;
  void AddCoins(int value) override;
  bool TrySpendCoins(int value) override { return TrySpend(_coinsCount, value); }
  void AddEnergy(int value) override { AddValue(_energyCount, value, MaxEnergy()); }
  bool TrySpendEnergy(int value) override { return TrySpend(_energyCount, value); }
  void LoadLevelNumber() override;
  void SaveLevelNumber() override;
  void LoadCoinsCount() override;
  void SaveCoinsCount() override;
  void LoadEnergy() override;
  void SaveEnergy() override;
  void UpgradeEnergyLevel() override;
  void LoadAll() override;
  void SaveAll() override;
  void ClearProgress() override;
  void UpgradeCoinLevel() override;
  void UpgradeSoldierLevel() override { UpgradeSquadLevel(_levelSoldier, static_cast<int>(_soldierPrice.size())); }
  void UpgradeSupportLevel() override { UpgradeSquadLevel(_levelSupport, static_cast<int>(_supportPrice.size())); }
  void AddCards(const CardBase& card) override;
  bool TrySpendCards(int value) override { return TrySpend(_cardsVeteranCount, value); }

  // The item assets whose flags LoadAll and SaveAll handle, in load order.
  const std::vector<PropertySettings*>& AllSettings() const { return _allSettings; }

  static constexpr const char* LevelNumberSaveKey = "LevelNumber";
  static constexpr const char* LevelEnergySaveKey = "LevelEnergy";
  static constexpr const char* LevelCoinSaveKey = "LevelCoin";
  static constexpr const char* CoinsCountSaveKey = "CoinsCount";
  static constexpr const char* LevelSupportSaveKey = "SupportCount";
  static constexpr const char* LevelSoldierSaveKey = "SoldierCount";
  static constexpr const char* CardVeteranSaveKey = "CardVeteran";
  static constexpr const char* CardSwatSaveKey = "CardSwat";
  static constexpr int DefaultLevelNumber = 0;
  static constexpr int DefaultLevelCoin = 0;
  static constexpr int DefaultCoinsCount = 0;
  static constexpr int DefaultCoinPrice = 250;
  static constexpr int DefaultLevelEnergy = 0;
  static constexpr int DefaultEnergyMaxCount = 300;
  static constexpr int MaxCoinsCount = 999999;
  // The last energy level: the index of the last entry of the energy price table.
  static constexpr int MaxLevelEnergy = 18;
  static constexpr double RegenerationPeriod = 0.1;

 private:
  friend struct GameVariablesTestAccess;  // reaches the setter's refusal, which no public call can
  void SetLevelNumber(int value);
  void UpgradeSquadLevel(int& level, int prices);
  static void AddValue(IntValue& property, int value, int max);
  static bool TrySpend(IntValue& property, int value);
  int Load(const char* key, int def, int min, int max);

  ISaveLoadService* _saveLoadService;
  std::vector<PropertySettings*> _allSettings;
  int _levelNumber = DefaultLevelNumber;
  int _levelSoldier = 0;
  int _levelSupport = 0;
  const std::array<int, 19> _energyPrices{250, 300, 350, 400, 500, 600, 700, 800, 900, 1000,
                                          1200, 1400, 1600, 1800, 2000, 2250, 2500, 2750, 3000};
  const std::array<int, 2> _soldierPrice{3000, 6000};
  const std::array<int, 1> _supportPrice{5000};
  const int _energyStep = 50;
  const int _coinStep = 250;
  IntValue _energyCount{0};
  IntValue _levelEnergy{0};
  IntValue _coinsCount{0};
  IntValue _levelCoin{0};
  IntValue _cardsVeteranCount{0};
  IntValue _cardsSwatCount{0};
  platform::SubscriptionBag _runSubscriptions;  // regeneration and developer keys, for the whole run
};

// What belongs to the level being played: the coins collected so far and a win flag. Nothing stored.
class ITemporaryLevelVariables : public IService {
 public:
  virtual bool IsWin() const = 0;
  virtual void SetIsWin(bool v) = 0;
  virtual const IntValue& CoinsCount() const = 0;
  virtual void AddCoins(int count) = 0;
  // The win flag to false, then the coins to 0.
  virtual void ClearData() = 0;
};

class TemporaryLevelVariables final : public ITemporaryLevelVariables {
 public:
  bool IsWin() const override { return _isWin; }
  void SetIsWin(bool v) override { _isWin = v; }
  const IntValue& CoinsCount() const override { return _coinsCount; }
  void AddCoins(int count) override { _coinsCount = _coinsCount.Value() + count; }
  void ClearData() override {
    _isWin = false;
    _coinsCount = 0;
  }

 private:
  bool _isWin = false;
  IntValue _coinsCount{0};
};

}  // namespace game
