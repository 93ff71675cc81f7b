// Checks of the item, bullet and settings data beyond each file's own fields; the game cannot start
// without any of them.
#include <map>

#include "framework/services/asset_path.h"
#include "framework/settings/game_settings.h"
#include "framework/settings/property_settings.h"
#include "platform/core/resources.h"
#include "platform/core/validation.h"

namespace game {

namespace {

// The action bar needs exactly one selected item per category, and the stored flags are keyed by the
// asset's name alone, so names must be unique across the item folders.
void CheckItems(std::vector<std::string>& errors) {
  // Declared outside the category loop so that a name is compared across all four paths, not just
  // within one.
  std::map<std::string, std::string> owner;  // name -> path
  struct Category {
    const char* folder;
    const char* kind;
    // Tests an item's real type; kind is only the wording for the error message.
    bool (*is)(const PropertySettings*);
  };
  const Category categories[] = {
      {AssetPath::SoldiersPath, "UnitSettings", [](const PropertySettings* p) { return dynamic_cast<const UnitSettings*>(p) != nullptr; }},
      {AssetPath::SupportsPath, "UnitSettings", [](const PropertySettings* p) { return dynamic_cast<const UnitSettings*>(p) != nullptr; }},
      {AssetPath::SkillsPath, "SkillSettings", [](const PropertySettings* p) { return dynamic_cast<const SkillSettings*>(p) != nullptr; }},
      {AssetPath::UltimatePath, "UltimateSettings", [](const PropertySettings* p) { return dynamic_cast<const UltimateSettings*>(p) != nullptr; }},
  };
  for (const Category& c : categories) {
    const char* folder = c.folder;
    // Loaded by the common base type, so an item of the wrong kind still shows up in the list and
    // can be reported.
    const auto items = platform::Resources::LoadAll<PropertySettings>(folder);
    int selected = 0;
    for (const PropertySettings* item : items) {
      // A failed test only adds an error. The item still goes through the checks below, so one
      // pass can report several problems with the same item.
      if (!c.is(item))
        errors.push_back(platform::Resources::FileOf(item->path()) + ": /$type: items in \"" + folder + "\" are " + c.kind);
      if (item->SelectDefault()) ++selected;
      // Such an item has already been counted as selected, so this error does not also cause a
      // wrong count below.
      if (item->SelectDefault() && !item->OpenDefault())
        errors.push_back(platform::Resources::FileOf(item->path()) + ": /_selectDefault: an item selected by default must be open by default");
      // emplace leaves an existing entry alone, so the first holder keeps the name. If Soldiers/A
      // and then Supports/A are both named A, the error is filed against Supports/A and it->second
      // gives Soldiers/A.
      auto [it, fresh] = owner.emplace(item->name(), item->path());
      if (!fresh)
        errors.push_back(platform::Resources::FileOf(item->path()) + ": the name \"" + item->name() +
                         "\" is taken by " + it->second + " (stored flags are keyed by the name)");
    }
    // The count is per category. A folder with no items fails as well, with 0 selected, and two
    // selected items fail with 2.
    if (selected != 1)
      errors.push_back(platform::Resources::Root() + "/" + folder + ": has " + std::to_string(selected) +
                       " items selected by default; exactly one is needed");
  }
}

// Weapons and skills fire their bullets from the pool of their kind, whose template a bullet
// settings asset in "Bullets" gives: a kind without one fires nothing, and its fights cannot be won.
void CheckBullets(std::vector<std::string>& errors) {
  const auto settings = platform::Resources::LoadAll<BulletSettings>(AssetPath::BulletsPath);
  const std::string folder = platform::Resources::Root() + "/" + AssetPath::BulletsPath;
  for (size_t i = 0; i < platform::EnumNames<BulletType>::kNames.size(); ++i) {
    const auto kind = static_cast<BulletType>(i);
    bool found = false;
    for (const BulletSettings* s : settings) found = found || (s->Type() == kind && s->Template());
    if (!found)
      errors.push_back(folder + ": no bullet settings with a template for \"" + platform::EnumName(kind) +
                       "\" (no bullet of that kind would be fired)");
  }
}

void CheckGameSettings(std::vector<std::string>& errors) {
  // A null result covers both a missing asset and one of another type, hence the double wording of
  // the message.
  if (!platform::Resources::Load<GameSettings>(AssetPath::GameSettingsPath))
    errors.push_back(platform::Resources::FileOf(AssetPath::GameSettingsPath) + ": the game settings are missing or not a GameSettings");
}

}  // namespace

CONVOY_START_DATA_CHECK("game settings", CheckGameSettings);
CONVOY_START_DATA_CHECK("items", CheckItems);
CONVOY_START_DATA_CHECK("bullets", CheckBullets);

}  // namespace game
