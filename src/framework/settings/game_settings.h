// The game settings asset ("Settings/GameSettings"), registered as a service under its own class: the
// truck template and the squad sizes and limits. The four squad numbers live in the preference store;
// Load() replaces whatever the asset file holds for them.
#pragma once

#include "framework/services/all_services.h"
#include "framework/services/save_load_service.h"
#include "platform/core/asset.h"
#include "platform/core/fields.h"
#include "platform/core/template.h"

namespace game {

class GameSettings final : public platform::DataAsset, public IService {
 public:
  static void Fields(platform::FieldTable& t);

  // The truck the convoy service creates at level start (its root carries the truck unit).
  const platform::Prefab<>& TruckTemplate() const { return _truckTemplate; }
  int CountSoldierInSquad() const { return _countSoldierInSquad; }
  void SetCountSoldierInSquad(int v) { _countSoldierInSquad = v; }
  int CountSoldierSquad() const { return _countSoldierSquad; }
  void SetCountSoldierSquad(int v) { _countSoldierSquad = v; }
  int CountTankInSquad() const { return _countTankInSquad; }
  int CountSupportInSquad() const { return _countSupportInSquad; }
  void SetCountSupportInSquad(int v) { _countSupportInSquad = v; }
  int CountSupportSquad() const { return _countSupportSquad; }
  void SetCountSupportSquad(int v) { _countSupportSquad = v; }
  int MaxCountSoldierSquad() const { return _maxCountSoldierSquad; }
  int MaxCountSupportSquad() const { return _maxCountSupportSquad; }

  void Construct(ISaveLoadService* saveload) { _saveload = saveload; }
  // The four squad numbers from the store (defaults 3, 2, 1, 1). A stored number outside what the
  // upgrades can reach (a squad size outside 1 to MaxCountInSquad) is clamped, with a log line.
  void Load();
  // Writes the four squad numbers, each saved to the device at once.
  void Save();

  static constexpr int DefaultSoldierInSquad = 3;
  static constexpr int DefaultSoldierSquad = 2;
  static constexpr int DefaultSupportInSquad = 1;
  static constexpr int DefaultSupportSquad = 1;
  // The most units a stored squad size may give.
  static constexpr int MaxCountInSquad = 10;

 private:
  ISaveLoadService& Store() const;

  platform::Prefab<> _truckTemplate;
  int _countSoldierInSquad = DefaultSoldierInSquad;
  int _countSoldierSquad = DefaultSoldierSquad;
  const int _countTankInSquad = 1;
  int _countSupportInSquad = DefaultSupportInSquad;
  int _countSupportSquad = DefaultSupportSquad;
  ISaveLoadService* _saveload = nullptr;

  static constexpr const char* _soldiersInSquadKey = "soldierInSquad";
  static constexpr const char* _soldiersSquadKey = "soldierSquad";
  static constexpr int _maxCountSoldierSquad = 4;
  static constexpr const char* _supportsInSquadKey = "supportInSquad";
  static constexpr const char* _supportsSquadKey = "supportSquad";
  static constexpr int _maxCountSupportSquad = 2;
};

// Reads a stored number and clamps it into [min, max], logging when it had to (a damaged or edited
// store must never index past a table).
int ClampStored(const char* key, int value, int min, int max);

}  // namespace game
