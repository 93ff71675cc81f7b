/*
 * Gives each unit kind its own behaviour on top of UnitBase, mainly by overriding Initialize and
 * Death. Tower gathers its effects at wake-up and plays them at death, TruckUnit hands out its
 * points in rotation, and UnitSwat works through subscriptions opened in Initialize.
 */
#include "combat/units/unit_kinds.h"

#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/input/input.h"
#include "platform/reactive/streams.h"

namespace game {

// ---- Tower --------------------------------------------------------------------------------------

void Tower::Fields(platform::FieldTable& t) {
  // Each kind adds the base fields first; without this call hit points, clan and coins could not
  // be set from data.
  UnitBase::Fields(t);
  t.Add("_fxParent", &Tower::_fxParent);
}

void Tower::Initialize() {
  // Without an effect parent the list stays empty, and Death then only does the base work.
  if (!_fxParent) return;
  for (platform::Transform* child : _fxParent->Children())
    if (auto* fx = child->gameObject()->GetComponent<platform::ParticleSystem>()) _fxs.emplace_back(fx);
}

void Tower::Death() {
  UnitBase::Death();
  for (auto& fx : _fxs)
    if (fx) fx->Play();
}

// ---- TruckUnit ----------------------------------------------------------------------------------

void TruckUnit::Fields(platform::FieldTable& t) {
  UnitBase::Fields(t);
  t.Add("_spawnPoints", &TruckUnit::_spawnPoints)
      .Add("_followSoldierPoints", &TruckUnit::_followSoldierPoints)
      .Add("_followSupportPoints", &TruckUnit::_followSupportPoints)
      .Add("_ultimatePoint", &TruckUnit::_ultimatePoint);
}

platform::Transform* TruckUnit::Next(const std::vector<platform::Ref<platform::Transform>>& points, int& counter) {
  if (points.empty()) return nullptr;  // the data check refuses such a truck
  // Advances before reading, so a counter at -1 yields point 0. With three points the calls give
  // 0, 1, 2 and then 0 again.
  counter = counter + 1 >= static_cast<int>(points.size()) ? 0 : counter + 1;
  return points[static_cast<size_t>(counter)].Get();
}

platform::Transform* TruckUnit::SoldierPoint() { return Next(_spawnPoints, _currentSpawnPoint); }
platform::Transform* TruckUnit::GetSoldierPoint() { return Next(_followSoldierPoints, _currentSoldierPoint); }
platform::Transform* TruckUnit::GetSupportPoint() { return Next(_followSupportPoints, _currentSupportPoint); }

platform::Transform* TruckUnit::GetFollowPoint(TypeOfUnit type) {
  return type == TypeOfUnit::Soldier ? GetSoldierPoint() : GetSupportPoint();
}

// ---- UnitSwat -----------------------------------------------------------------------------------

void UnitSwat::Fields(platform::FieldTable& t) {
  UnitBase::Fields(t);
  t.Add("_lifeTimeAfterDie", &UnitSwat::_lifeTimeAfterDie);
}

void UnitSwat::Initialize() {
  // Not paused while the unit is inactive: pooled units take the hit too.
  platform::rx::EveryUpdate([this] {
    if (platform::Input::KeyDown(platform::Key::D)) TakeDamage(DeveloperDamage);
  }).AddTo(this);
  // The clan is read once, at wake-up, so a later Construct with another clan neither adds nor
  // removes the watch below.
  if (_clan != Clan::Enemy) return;
  platform::rx::WatchValue<bool>(IsDie(), [this](const bool& dead) {
    if (!dead) return;
    // The object is switched off and not destroyed, so the unit still exists and can be revived
    // with Construct.
    platform::rx::Timer(_lifeTimeAfterDie, [this] { gameObject()->SetActive(false); }).AddTo(this);
  }).AddTo(this);
}

CONVOY_COMPONENT(Tower);
CONVOY_COMPONENT(TruckUnit);
CONVOY_COMPONENT(UnitGaz);
CONVOY_COMPONENT(UnitSwat);

}  // namespace game
