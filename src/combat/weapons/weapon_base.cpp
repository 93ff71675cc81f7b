/*
 * Carries out a unit's shots. Each Shot runs the same frame around its own launch step: BeginShot
 * tests the two flags and starts the cooldown, then a bullet is obtained and sent off, then
 * EndShot counts the shot and may start a reload. The flags are what link one shot to the next, as
 * BeginShot reads them and TimedFlag routines clear them later. Awake has to run first, because it
 * fills the magazine and fetches the bullet factory.
 */
#include "combat/weapons/weapon_base.h"

#include "combat/bullets/bullet_base.h"
#include "framework/services/all_services.h"
#include "framework/services/later_services.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/types.h"

namespace game {

using platform::Ref;
using platform::Vec3;

void WeaponBase::Fields(platform::FieldTable& t) {
  t.Add("_bulletPoint", &WeaponBase::_bulletPoint)
      .Add("_damage", &WeaponBase::_damage)
      .Add("_reloadDuration", &WeaponBase::_reloadDuration)
      .Add("_cooldownShot", &WeaponBase::_cooldownShot)
      .Add("_distance", &WeaponBase::_distance)
      .Add("_maxMagazine", &WeaponBase::_maxMagazine)
      .Add("_bulletType", &WeaponBase::_bulletType)
      .Add("_fx", &WeaponBase::_fx);
}

void WeaponBase::Awake() {
  _currentMagazine = _maxMagazine;
  _bulletFactory = AllServices::Container().Single<IBulletFactory>();
  Initialize();
}

// Static and handed a Ref instead of using `this`, since the routine can outlast the weapon; the
// Ref is tested before the flag is written. With a duration of 0.25 and frames of 0.1 s, the first
// frame is not counted and the flag clears on the third counted one, at t = 0.3.
platform::Routine WeaponBase::TimedFlag(Ref<WeaponBase> self, bool WeaponBase::*flag, float duration) {
  platform::NextFrame plug;
  co_await plug;
  float t = 0;
  while (t < duration) {
    platform::NextFrame wait;
    co_await wait;
    t += platform::Time::deltaTime();
  }
  if (self) self.Get()->*flag = false;
}

void WeaponBase::StartTimedFlag(bool WeaponBase::*flag, float duration) {
  // Set before the routine starts, so a second Shot in the same frame is already refused.
  this->*flag = true;
  platform::StartRoutine(TimedFlag(Ref<WeaponBase>(this), flag, duration));
}

bool WeaponBase::BeginShot() {
  if (_isReloading || _isCooldown) return false;
  StartTimedFlag(&WeaponBase::_isCooldown, _cooldownShot);
  if (_fx) _fx->Play();
  return true;
}

void WeaponBase::EndShot(platform::HapticType pulse) {
  _currentMagazine -= 1;
  if (_currentMagazine > 0) return;
  platform::Haptics::Play(pulse);
  // The reload runs beside the cooldown that BeginShot started, and the weapon fires again only
  // when both flags are down.
  Reload();
}

void WeaponBase::Reload() { StartTimedFlag(&WeaponBase::_isReloading, _reloadDuration); }

Vec3 WeaponBase::MuzzlePosition() const { return _bulletPoint ? _bulletPoint->Position() : transform()->Position(); }

BulletBase* WeaponBase::CreateBullet() {
  BulletBase* bullet = _bulletFactory ? _bulletFactory->GetBullet(_bulletType) : nullptr;
  if (!bullet) {
    // Warns once per weapon, or an armed unit would fill the log with every shot.
    if (!_reportedNoBullet)
      platform::LogWarning(gameObject()->Path() + ": no bullet of kind " + platform::EnumName(_bulletType) + " to fire");
    _reportedNoBullet = true;
    return nullptr;
  }
  // Inactive while it is set up, so that activation finds the new position, kind and damage in
  // place.
  bullet->gameObject()->SetActive(false);
  bullet->Construct(MuzzlePosition(), _bulletType, _damage);
  bullet->gameObject()->SetActive(true);
  return bullet;
}

void WeaponBase::Shot(ITakeDamage* unit) {
  if (!BeginShot()) return;
  if (BulletBase* bullet = CreateBullet()) bullet->MoveTo(unit);
  EndShot(platform::HapticType::Medium);
}

// ---- the tank weapons ---------------------------------------------------------------------------

namespace {
// Reads the position once, by value, so the rocket does not follow a unit that moves on. Without a
// unit the target is the world origin.
Vec3 WhereItStands(ITakeDamage* unit) {
  UnitBase* u = unit ? unit->GetUnit() : nullptr;
  return u ? u->transform()->Position() : Vec3(0);
}
}  // namespace

void TankWeapon::Shot(ITakeDamage* unit) {
  if (!BeginShot()) return;
  if (BulletBase* bullet = CreateBullet()) {
    // Counts as a tank rocket from now on, whichever pool lent it.
    bullet->Construct(MuzzlePosition(), BulletType::RocketTank, Damage());
    bullet->MoveTo(WhereItStands(unit));
  }
  EndShot(platform::HapticType::Heavy);
}

void TankEnemyWeapon::Fields(platform::FieldTable& t) {
  // Static functions do not override, so the inherited fields reach the table only through this
  // call.
  WeaponBase::Fields(t);
  t.Add("_bulletTemplate", &TankEnemyWeapon::_bulletTemplate);
}

void TankEnemyWeapon::Shot(ITakeDamage* unit) {
  if (!BeginShot()) return;
  if (_bulletTemplate) {
    // Nobody's: neither pooled nor destroyed, it stays where it lands until the scene unloads.
    BulletBase* bullet = _bulletTemplate.Instantiate(MuzzlePosition(), platform::Quat(1, 0, 0, 0));
    bullet->Construct(MuzzlePosition(), BulletType::RocketTank, Damage());
    bullet->MoveTo(WhereItStands(unit));
  }
  EndShot(platform::HapticType::Heavy);
}

CONVOY_COMPONENT(Pistol);
CONVOY_COMPONENT(TankWeapon);
CONVOY_COMPONENT(TankEnemyWeapon);

}  // namespace game
