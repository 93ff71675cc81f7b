// The four unit kinds: towers (effects at death), the convoy truck (its spawn, follow and tank
// points), vehicles (no behaviour of their own) and infantry (the developer damage key; enemy
// infantry vanishes some seconds after death).
#pragma once

#include <vector>

#include "combat/units/unit_base.h"
#include "platform/animation/particles.h"

namespace game {

class Tower final : public UnitBase {
 public:
  static void Fields(platform::FieldTable& t);

 protected:
  void Initialize() override;
  void Death() override;

 private:
  platform::Ref<platform::Transform> _fxParent;
  std::vector<platform::Ref<platform::ParticleSystem>> _fxs;
};

// The truck's points are taken in turn: spawn points by soldiers, supports and skills alike (one
// counter), follow points by soldiers (one row) and every other unit type (the other row). Each
// counter starts before the first point and wraps after the last.
class TruckUnit final : public UnitBase {
 public:
  static void Fields(platform::FieldTable& t);

  // The next spawn point.
  platform::Transform* SoldierPoint();
  // The next follow point of the soldier row for a Soldier, of the support row otherwise.
  platform::Transform* GetFollowPoint(TypeOfUnit type);
  platform::Transform* GetUltimatePoint() const { return _ultimatePoint.Get(); }

 protected:
  void Initialize() override {}

 private:
  platform::Transform* GetSoldierPoint();
  platform::Transform* GetSupportPoint();
  static platform::Transform* Next(const std::vector<platform::Ref<platform::Transform>>& points, int& counter);

  std::vector<platform::Ref<platform::Transform>> _spawnPoints;
  std::vector<platform::Ref<platform::Transform>> _followSoldierPoints;
  std::vector<platform::Ref<platform::Transform>> _followSupportPoints;
  platform::Ref<platform::Transform> _ultimatePoint;
  int _currentSoldierPoint = -1;
  int _currentSupportPoint = -1;
  int _currentSpawnPoint = -1;
};

class UnitGaz final : public UnitBase {
 protected:
  void Initialize() override {}
};

// Infantry. The D key deals 200 damage to every one that exists, player's and enemy's, pooled or not.
class UnitSwat final : public UnitBase {
 public:
  static void Fields(platform::FieldTable& t);
  static constexpr int DeveloperDamage = 200;

 protected:
  void Initialize() override;

 private:
  float _lifeTimeAfterDie = 4.6f;
};

}  // namespace game
