/*
 * Describes the item assets' fields to the field table and keeps each item's three state flags.
 * The flags start from the asset's defaults in OnLoaded, are replaced from the preference store by
 * Load, and go back to it through Save. Load and Save build their keys the same way, so a change
 * to one has to be made in the other.
 */
#include "framework/settings/property_settings.h"

#include "platform/core/prefs.h"
#include "platform/core/types.h"

namespace game {

void PropertySettings::Fields(platform::FieldTable& t) {
  t.Add("_template", &PropertySettings::_template)
      .Add("_name", &PropertySettings::_name)
      .Add("_backgroundSprite", &PropertySettings::_backgroundSprite)
      .Add("_backgroundSpriteLock", &PropertySettings::_backgroundSpriteLock)
      .Add("_foregroundSprite", &PropertySettings::_foregroundSprite)
      .Add("_price", &PropertySettings::_price)
      .Add("_energy", &PropertySettings::_energy)
      .Add("_IsUseAnywhere", &PropertySettings::_IsUseAnywhere)
      .Add("_maxCards", &PropertySettings::_maxCards)
      .Add("_isAvailableInUpgrade", &PropertySettings::_isAvailableInUpgrade)
      .Add("_duration", &PropertySettings::_duration)
      .Add("_openDefault", &PropertySettings::_openDefault)
      .Add("_selectDefault", &PropertySettings::_selectDefault)
      .Add("_lockDefault", &PropertySettings::_lockDefault);
}

void PropertySettings::OnLoaded() {
  // Until the store is read the flags stand at their defaults.
  _isOpened = _openDefault;
  _isSelected = _selectDefault;
  _isLocked = _lockDefault;
}

void PropertySettings::Load() {
  auto& store = platform::PrefStore::Main();
  // The key is the prefix joined to the asset name, so an asset named "Medic" uses "OpenMedic".
  // Renaming an asset leaves its stored flags behind and it falls back to the defaults. The
  // comparison with 0 makes a stored negative number read as false.
  _isOpened = store.GetInt(openKey + name(), _openDefault ? 1 : 0) > 0;
  _isSelected = store.GetInt(selectKey + name(), _selectDefault ? 1 : 0) > 0;
  _isLocked = store.GetInt(lockKey + name(), _lockDefault ? 1 : 0) > 0;
}

void PropertySettings::Save() {
  auto& store = platform::PrefStore::Main();
  store.SetInt(openKey + name(), _isOpened ? 1 : 0);
  store.SetInt(selectKey + name(), _isSelected ? 1 : 0);
  store.SetInt(lockKey + name(), _isLocked ? 1 : 0);
}

void UnitSettings::Fields(platform::FieldTable& t) {
  // This static Fields hides the base one, so the shared fields are listed only because of this
  // explicit call. The other item types do the same.
  PropertySettings::Fields(t);
  t.Add("_support", &UnitSettings::_support);
}

void SkillSettings::Fields(platform::FieldTable& t) {
  PropertySettings::Fields(t);
  t.Add("_type", &SkillSettings::_type);
}

void UltimateSettings::Fields(platform::FieldTable& t) {
  PropertySettings::Fields(t);
  t.Add("_type", &UltimateSettings::_type);
}

void BulletSettings::Fields(platform::FieldTable& t) {
  // Bullets derive straight from DataAsset and have no price or flags, so there is no base table
  // to add.
  t.Add("_type", &BulletSettings::_type).Add("_template", &BulletSettings::_template);
}

CONVOY_ASSET(UnitSettings);
CONVOY_ASSET(SkillSettings);
CONVOY_ASSET(UltimateSettings);
CONVOY_ASSET(BulletSettings);

}  // namespace game
