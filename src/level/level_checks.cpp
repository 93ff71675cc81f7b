// Checks of the level, truck and unit data beyond each file's own fields (tools/validate-data; the
// game checks at start that its levels load):
// - the level templates are "Levels/Level0" .. "Levels/Level<n-1>" without gaps, each with a Level
//   root whose leader, camera and finish are set, a navigation surface and a leader within the
//   limits the editor gives it (greatest distance above 0 and at most 10, top speed 0 to 20), a track
//   of at least two points on its ground and navigation mesh sizes that fit (level_geometry.h);
// - in a level without a tutorial (no TutorMain), every stop point holds at least one unit directly
//   under it: a point without units waits for some later death, which only the tutorial sends;
// - the truck template has a TruckUnit with at least one spawn, soldier follow and support follow
//   point and its tank point, and a TruckMover with its body and steered wheels;
// - the unit items' templates carry a unit of the right type (Soldier for "Soldiers", Support for
//   "Supports"), and the tank a unit and a mover.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "combat/units/movable.h"
#include "combat/units/unit_kinds.h"
#include "combat/units/unit_mover.h"
#include "framework/services/asset_path.h"
#include "framework/settings/game_settings.h"
#include "framework/settings/property_settings.h"
#include "level/level.h"
#include "level/level_geometry.h"
#include "level/track/track_point.h"
#include "level/track/trail_follower.h"
#include "level/truck/truck_mover.h"
#include "platform/core/resources.h"
#include "platform/navigation/navigation.h"
#include "platform/core/template.h"
#include "platform/core/types.h"
#include "platform/core/validation.h"

namespace game {

namespace {

using platform::json;
using platform::TemplateComponent;
using platform::TemplateNode;

// Whether components of this type are a T (tested on a detached scratch instance, as the engine does).
template <class T>
bool Is(const TemplateComponent& c) {
  if (!c.type || !c.type->create) return false;
  std::unique_ptr<platform::Component> scratch(c.type->create());
  return dynamic_cast<T*>(scratch.get()) != nullptr;
}

template <class T>
const TemplateComponent* Find(const TemplateNode& n) {
  for (const auto& c : n.components)
    if (Is<T>(c)) return &c;
  return nullptr;
}

// Every node of the tree, parents first, with its object path below the root ("" for the root).
void Walk(const TemplateNode& n, const std::function<void(const TemplateNode&, const std::string&)>& fn,
          const std::string& path = "") {
  fn(n, path);
  for (const auto& child : n.children) Walk(child, fn, path.empty() ? child.name : path + "/" + child.name);
}

// The value a template gives a field, or null when it keeps the class default.
const json* FieldValue(const TemplateComponent& c, const char* name) {
  for (const auto& [desc, value] : c.fields)
    if (desc && desc->name == name) return &value;
  return nullptr;
}

bool IsSetReference(const json* v) { return v && v->is_string() && !v->get<std::string>().empty(); }
bool IsNonEmptyList(const json* v) { return v && v->is_array() && !v->empty(); }

// The unit type a template gives (by name or number), Soldier when it keeps the default.
TypeOfUnit UnitTypeOf(const TemplateComponent& unit) {
  TypeOfUnit type = TypeOfUnit::Soldier;
  if (const json* v = FieldValue(unit, "_unitType")) {
    platform::LoadContext ctx(unit.where, nullptr);
    platform::FieldCodec<TypeOfUnit>::Read(*v, type, ctx);
  }
  return type;
}

float Number(const json* v, float fallback) {
  if (!v || !v->is_number()) return fallback;
  // Beyond a float the value is out of every limit checked here; the field's own check reports it.
  return static_cast<float>(std::clamp(v->get<double>(), -1e30, 1e30));
}

void CheckLevel(const platform::Template& t, std::vector<std::string>& errors) {
  const std::string file = platform::Resources::FileOf(t.path());
  const TemplateComponent* root = Find<Level>(t.root());
  if (!root) {
    errors.push_back(file + ": the root has no Level component");
    return;
  }
  for (const char* field : {"_truckCamera", "_finishPoint", "_follower"})
    if (!IsSetReference(FieldValue(*root, field))) errors.push_back(root->where + ": " + field + " is not set");

  bool tutorial = false, surface = false;
  Walk(t.root(), [&](const TemplateNode& n, const std::string&) {
    for (const auto& c : n.components) {
      if (c.type && c.type->name == "TutorMain") tutorial = true;
      if (Is<platform::NavMeshSurface>(c)) surface = true;
    }
  });
  if (!surface) errors.push_back(file + ": has no NavMeshSurface (the units walk on its navigation mesh)");
  for (auto& e : LevelGeometryProblems(t)) errors.push_back(std::move(e));

  // Messages name the level file and the object: parts may come from instanced templates.
  Walk(t.root(), [&](const TemplateNode& n, const std::string& path) {
    const std::string at = file + ": " + (path.empty() ? t.name() : path) + ": ";
    if (const TemplateComponent* leader = Find<TrailFollower>(n)) {
      const float distance = Number(FieldValue(*leader, "_maxDistance"), 0);
      const float speed = Number(FieldValue(*leader, "_maxSpeed"), 0);
      if (!(distance > 0 && distance <= 10)) errors.push_back(at + "_maxDistance must be above 0 and at most 10");
      if (!(speed >= 0 && speed <= 20)) errors.push_back(at + "_maxSpeed must be from 0 to 20");
    }
    const TemplateComponent* point = Find<TrackPoint>(n);
    if (!point || tutorial) return;
    bool guarded = false;
    for (const auto& child : n.children) guarded = guarded || Find<UnitBase>(child);
    if (!guarded)
      errors.push_back(at + "the stop point \"" + n.name +
                       "\" has no unit directly under it; in a level without a tutorial the truck would wait there for good");
  });
}

void CheckLevels(std::vector<std::string>& errors) {
  const auto levels = platform::Resources::LoadAllTemplates(AssetPath::LevelsPath);
  if (levels.empty()) {
    errors.push_back(platform::Resources::Root() + "/" + AssetPath::LevelsPath + ": has no level templates");
    return;
  }
  // Named Level0, Level1 ... without gaps: the factory loads "Level" + the number.
  for (size_t i = 0; i < levels.size(); ++i) {
    const std::string path = std::string(AssetPath::LevelsPath) + "/Level" + std::to_string(i);
    if (!platform::Resources::Exists(path))
      errors.push_back(platform::Resources::FileOf(path) + ": missing; the " + std::to_string(levels.size()) +
                       " level templates must be named Level0 to Level" + std::to_string(levels.size() - 1));
  }
  for (const platform::Template* t : levels) CheckLevel(*t, errors);
}

// At start: every level the game may load by number (Level0 up to the count of level templates) is
// a template that loads; a folder or a pipe in a level's place, a gap or a broken level would stop the
// game in the middle of a run.
void CheckLevelFiles(std::vector<std::string>& errors) {
  const size_t count = platform::Resources::LoadAllTemplates(AssetPath::LevelsPath).size();
  if (count == 0) {
    errors.push_back(platform::Resources::Root() + "/" + AssetPath::LevelsPath + ": has no level templates");
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string path = std::string(AssetPath::LevelsPath) + "/Level" + std::to_string(i);
    try {
      platform::Resources::RequireTemplate(path);
    } catch (const platform::DataError& e) {
      std::string msg = e.what();
      if (!platform::Resources::Exists(path)) msg += "; the game loads Level0 to Level" + std::to_string(count - 1);
      errors.push_back(std::move(msg));
    }
  }
}

void CheckTruck(std::vector<std::string>& errors) {
  const auto* settings = platform::Resources::Load<GameSettings>(AssetPath::GameSettingsPath);
  if (!settings) return;  // reported by the settings check
  const platform::Template* t = settings->TruckTemplate().Get();
  const std::string file = platform::Resources::FileOf(AssetPath::GameSettingsPath);
  if (!t) {
    errors.push_back(file + ": /_truckTemplate: no truck template");
    return;
  }
  const TemplateComponent* unit = Find<TruckUnit>(t->root());
  const TemplateComponent* mover = Find<TruckMover>(t->root());
  if (!unit) errors.push_back(platform::Resources::FileOf(t->path()) + ": the root has no TruckUnit");
  if (!mover) errors.push_back(platform::Resources::FileOf(t->path()) + ": the root has no TruckMover");
  if (unit) {
    for (const char* field : {"_spawnPoints", "_followSoldierPoints", "_followSupportPoints"})
      if (!IsNonEmptyList(FieldValue(*unit, field))) errors.push_back(unit->where + ": " + field + " needs at least one point");
    if (!IsSetReference(FieldValue(*unit, "_ultimatePoint"))) errors.push_back(unit->where + ": _ultimatePoint is not set");
  }
  if (mover) {
    if (!IsSetReference(FieldValue(*mover, "_rb"))) errors.push_back(mover->where + ": _rb is not set");
    if (!IsNonEmptyList(FieldValue(*mover, "_forwardWheels"))) errors.push_back(mover->where + ": _forwardWheels is empty");
  }
}

void CheckUnitItems(std::vector<std::string>& errors) {
  struct Folder {
    const char* path;
    TypeOfUnit type;
  };
  for (const Folder f : {Folder{AssetPath::SoldiersPath, TypeOfUnit::Soldier}, Folder{AssetPath::SupportsPath, TypeOfUnit::Support}})
    for (const UnitSettings* item : platform::Resources::LoadAll<UnitSettings>(f.path)) {
      const platform::Template* t = item->Template().Get();
      const std::string file = platform::Resources::FileOf(item->path());
      if (!t) {
        errors.push_back(file + ": /_template: no unit template");
        continue;
      }
      const TemplateComponent* unit = Find<UnitBase>(t->root());
      if (!unit) {
        errors.push_back(file + ": /_template: " + t->path() + " has no unit on its root");
        continue;
      }
      const std::string want = platform::EnumName(f.type);
      if (UnitTypeOf(*unit) != f.type)
        errors.push_back(unit->where + ": units in \"" + f.path + "\" are of _unitType \"" + want + "\"");
      if (!Find<UnitMover>(t->root())) errors.push_back(unit->where + ": the unit has no UnitMover to follow the truck");
    }
  if (const auto* tank = platform::Resources::Load<UltimateSettings>(AssetPath::UltimatePath)) {
    const platform::Template* t = tank->Template().Get();
    if (!t || !Find<UnitBase>(t->root()) || !Find<UnitMover>(t->root()))
      errors.push_back(platform::Resources::FileOf(tank->path()) + ": /_template: the tank needs a unit and a UnitMover on its root");
  }
}

}  // namespace

CONVOY_DATA_CHECK("levels", CheckLevels);
CONVOY_START_ONLY_DATA_CHECK("level files", CheckLevelFiles);
CONVOY_DATA_CHECK("truck", CheckTruck);
CONVOY_DATA_CHECK("unit items", CheckUnitItems);

}  // namespace game
