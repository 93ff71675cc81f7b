// The item assets: one per soldier or support unit ("Soldiers", "Supports"), skill ("Skills") and the
// ultimate ("Ultimate/Ultimate"). Each carries its template, prices, pictures and three state flags
// (bought, selected, locked) that are kept in the preference store under "Open", "Select" and "Lock"
// followed by the asset's name; asset names are unique across the four folders.
//
// Every load of an item yields the one shared asset object, so the shop, the action bar and the convoy
// service all see the same flags.
#pragma once

#include <string>
#include <vector>

#include "framework/settings/kinds.h"
#include "platform/core/asset.h"
#include "platform/core/fields.h"
#include "platform/core/template.h"
#include "platform/ui/widgets.h"

namespace game {

class PropertySettings : public platform::DataAsset {
 public:
  static void Fields(platform::FieldTable& t);
  void OnLoaded() override;

  const platform::Prefab<>& Template() const { return _template; }
  const std::string& Description() const { return _name; }
  platform::Sprite* BackgroundSprite() const { return _backgroundSprite; }
  platform::Sprite* BackgroundSpriteLock() const { return _backgroundSpriteLock; }
  platform::Sprite* ForegroundSprite() const { return _foregroundSprite; }
  int Price() const { return _price; }
  bool IsOpened() const { return _isOpened; }
  void SetIsOpened(bool v) { _isOpened = v; }
  bool IsSelected() const { return _isSelected; }
  void SetIsSelected(bool v) { _isSelected = v; }
  bool IsLocked() const { return _isLocked; }
  void SetIsLocked(bool v) { _isLocked = v; }
  int Energy() const { return _energy; }
  bool IsUseAnywhere() const { return _IsUseAnywhere; }
  int MaxCards() const { return _maxCards; }
  bool IsAvailableInUpgrade() const { return _isAvailableInUpgrade; }
  float Duration() const { return _duration; }
  bool OpenDefault() const { return _openDefault; }
  bool SelectDefault() const { return _selectDefault; }
  bool LockDefault() const { return _lockDefault; }

  // The three flags from the store; a missing key reads as the flag's default, any stored number
  // above 0 as true.
  void Load();
  // Writes the three flags as 1 or 0 into the store without saving it: they reach the device with the
  // next saving write.
  void Save();

  static constexpr const char* openKey = "Open";
  static constexpr const char* selectKey = "Select";
  static constexpr const char* lockKey = "Lock";

 private:
  platform::Prefab<> _template;
  std::string _name;
  platform::Sprite* _backgroundSprite = nullptr;
  platform::Sprite* _backgroundSpriteLock = nullptr;
  platform::Sprite* _foregroundSprite = nullptr;
  int _price = 0;
  bool _isOpened = false;
  bool _isSelected = false;
  bool _isLocked = false;
  int _energy = 0;
  bool _IsUseAnywhere = false;
  int _maxCards = 0;
  bool _isAvailableInUpgrade = true;
  float _duration = 0;
  bool _openDefault = false;
  bool _selectDefault = false;
  bool _lockDefault = false;
};

class UnitSettings final : public PropertySettings {
 public:
  static void Fields(platform::FieldTable& t);
  game::SupportType SupportType() const { return _support; }

 private:
  game::SupportType _support = game::SupportType::Newbie;
};

class SkillSettings final : public PropertySettings {
 public:
  static void Fields(platform::FieldTable& t);
  SkillsType Type() const { return _type; }

 private:
  SkillsType _type = SkillsType::Snipe;
};

class UltimateSettings final : public PropertySettings {
 public:
  static void Fields(platform::FieldTable& t);
  UltimateType Type() const { return _type; }

 private:
  UltimateType _type = UltimateType::Tank;
};

// The item a category deploys: its first selected item, else its first item, else nullptr. The action
// bar offers it and the unit factory makes its units from it, so what the bar sells is what comes out.
template <class T>
T* SelectedOrFirst(const std::vector<T*>& items) {
  for (T* item : items)
    if (item->IsSelected()) return item;
  return items.empty() ? nullptr : items.front();
}

// One per bullet kind, in "Bullets": the template the bullet factory pools for that kind.
class BulletSettings final : public platform::DataAsset {
 public:
  static void Fields(platform::FieldTable& t);
  BulletType Type() const { return _type; }
  const platform::Prefab<>& Template() const { return _template; }

 private:
  BulletType _type = BulletType::Simple;
  platform::Prefab<> _template;
};

}  // namespace game
