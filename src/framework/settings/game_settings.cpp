/*
 * Moves the squad numbers between memory and the save service. Both directions go through Store(),
 * so Construct has to hand over the service before the first Load or Save. Load passes each number
 * through ClampStored, while Save writes the fields as they stand, so a value set out of range is
 * pulled back only at the next Load.
 */
#include "framework/settings/game_settings.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/log.h"
#include "platform/core/types.h"

namespace game {

void GameSettings::Fields(platform::FieldTable& t) {
  t.Add("_truckTemplate", &GameSettings::_truckTemplate)
      .Add("_countSoldierInSquad", &GameSettings::_countSoldierInSquad)
      .Add("_countSoldierSquad", &GameSettings::_countSoldierSquad)
      .Add("_countSupportInSquad", &GameSettings::_countSupportInSquad)
      .Add("_countSupportSquad", &GameSettings::_countSupportSquad);
}

ISaveLoadService& GameSettings::Store() const {
  if (!_saveload) throw std::logic_error("GameSettings: Load or Save before Construct gave it a store");
  return *_saveload;
}

void GameSettings::Load() {
  auto& s = Store();
  // Nothing upgrades the squad sizes; a size past the bound is a damaged store, and each unit of it
  // is spawned at every squad order.
  _countSoldierInSquad = ClampStored(_soldiersInSquadKey, s.LoadInt(_soldiersInSquadKey, DefaultSoldierInSquad), 1,
                                     MaxCountInSquad);
  // The lower bound is the default, not 1: a stored 1 becomes 2, and a stored 7 becomes 4.
  _countSoldierSquad = ClampStored(_soldiersSquadKey, s.LoadInt(_soldiersSquadKey, DefaultSoldierSquad),
                                   DefaultSoldierSquad, _maxCountSoldierSquad);
  _countSupportInSquad = ClampStored(_supportsInSquadKey, s.LoadInt(_supportsInSquadKey, DefaultSupportInSquad), 1,
                                     MaxCountInSquad);
  _countSupportSquad = ClampStored(_supportsSquadKey, s.LoadInt(_supportsSquadKey, DefaultSupportSquad),
                                   DefaultSupportSquad, _maxCountSupportSquad);
}

void GameSettings::Save() {
  auto& s = Store();
  s.SaveInt(_soldiersInSquadKey, _countSoldierInSquad);
  s.SaveInt(_soldiersSquadKey, _countSoldierSquad);
  s.SaveInt(_supportsInSquadKey, _countSupportInSquad);
  s.SaveInt(_supportsSquadKey, _countSupportSquad);
}

// The clamped value is only returned; the store keeps the bad number until something saves over
// it. std::clamp needs min to be no greater than max, so keep each default at or below its limit.
int ClampStored(const char* key, int value, int min, int max) {
  const int clamped = std::clamp(value, min, max);
  if (clamped != value)
    platform::LogWarning(std::string("Stored \"") + key + "\" = " + std::to_string(value) + " is out of range; using " +
                         std::to_string(clamped));
  return clamped;
}

CONVOY_ASSET(GameSettings);

}  // namespace game
