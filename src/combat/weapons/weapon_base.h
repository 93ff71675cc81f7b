// Weapons: what a unit fires through. The unit's AI decides when and at whom and calls Shot(unit); the
// weapon refuses while it cools down or reloads, otherwise plays its muzzle effect, takes a bullet,
// places it at the muzzle with the weapon's damage and sends it off:
//   Pistol          a bullet of `_bulletType` from the factory's pool, homing on the unit;
//   TankWeapon      a bullet from the pool of `_bulletType`, re-made as RocketTank (so it goes back to
//                   the RocketTank pool), flying to where the unit stood at the shot;
//   TankEnemyWeapon a new instance of its own `_bulletTemplate` for every shot, outside the pools and
//                   never released, flying to where the unit stood.
//
// Cooldown and reload are timed flags: set at once, cleared one frame plus `d` seconds of frame time
// later (d = `_cooldownShot` or `_reloadDuration`), whatever happens to the weapon meanwhile. Every
// shot takes one off the magazine, which is filled only when the weapon wakes: the shot that empties
// it (the fifth with the default of 5) and every shot after it give a haptic pulse (medium; heavy for
// the tank weapons) and start a reload, so from then on a weapon fires at most once per
// max(cooldown, reload) plus about a frame.
//
// `_distance` is the range the shooter AI fires within; the weapon itself never reads it. A shot for
// which the factory has no bullet (no settings for the kind) fires nothing but counts as a shot.
#pragma once

#include "combat/units/unit_base.h"
#include "framework/settings/kinds.h"
#include "platform/animation/particles.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/template.h"
#include "platform/reactive/routine.h"
#include "platform/services/haptics.h"

namespace game {

class BulletBase;
class IBulletFactory;

class WeaponBase : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Awake() override;

  // Fires at the unit unless cooling down or reloading.
  virtual void Shot(ITakeDamage* unit);
  // Starts a reload (the magazine is not refilled).
  virtual void Reload();

  float Distance() const { return _distance; }
  bool IsReloading() const { return _isReloading; }
  bool IsCooldown() const { return _isCooldown; }
  platform::Transform* BulletPoint() const { return _bulletPoint.Get(); }
  int CurrentMagazine() const { return _currentMagazine; }
  void SetCurrentMagazine(int count) { _currentMagazine = count; }
  int MaxMagazine() const { return _maxMagazine; }
  BulletType TypeOfBullet() const { return _bulletType; }

 protected:
  // The kind's own set-up, once, when the weapon wakes.
  virtual void Initialize() = 0;

  // Steps shared by every kind's Shot: false (nothing happens) while cooling down or reloading;
  // otherwise the cooldown starts and the muzzle effect plays.
  bool BeginShot();
  // Counts the shot off the magazine; at 0 or below a pulse of `pulse` and a reload.
  void EndShot(platform::HapticType pulse);
  // A bullet of `_bulletType` from the factory, placed at the muzzle with this weapon's damage and
  // kind; nullptr when the factory has none.
  BulletBase* CreateBullet();
  platform::Vec3 MuzzlePosition() const;

  platform::ParticleSystem* Fx() const { return _fx.Get(); }
  int Damage() const { return _damage; }
  float CooldownShot() const { return _cooldownShot; }
  void SetCooldownShot(float seconds) { _cooldownShot = seconds; }
  void SetIsCooldown(bool on) { _isCooldown = on; }
  void SetIsReloading(bool on) { _isReloading = on; }

 private:
  // Sets the flag, waits one frame (Plug), then `duration` seconds of frame time (Waiting), then
  // clears it; on the shared runner, tied to nothing.
  static platform::Routine TimedFlag(platform::Ref<WeaponBase> self, bool WeaponBase::*flag, float duration);
  void StartTimedFlag(bool WeaponBase::*flag, float duration);

  platform::Ref<platform::Transform> _bulletPoint;
  int _damage = 0;
  float _reloadDuration = 0;
  float _cooldownShot = 0;
  float _distance = 0;
  int _maxMagazine = 5;
  BulletType _bulletType = BulletType::Simple;
  platform::Ref<platform::ParticleSystem> _fx;
  int _currentMagazine = 0;
  IBulletFactory* _bulletFactory = nullptr;
  bool _isCooldown = false;
  bool _isReloading = false;
  bool _reportedNoBullet = false;
};

class Pistol final : public WeaponBase {
 protected:
  void Initialize() override {}
};

class TankWeapon final : public WeaponBase {
 public:
  void Shot(ITakeDamage* unit) override;

 protected:
  void Initialize() override {}
};

class TankEnemyWeapon final : public WeaponBase {
 public:
  static void Fields(platform::FieldTable& t);
  void Shot(ITakeDamage* unit) override;

 protected:
  void Initialize() override {}

 private:
  platform::Prefab<BulletBase> _bulletTemplate;
};

}  // namespace game
