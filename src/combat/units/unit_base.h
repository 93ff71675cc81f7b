// Every combatant of a level derives from UnitBase: the player's soldiers, supports and tank, the
// convoy truck, the enemies at the stop points, towers and vehicles. It owns the hit points, the death
// and the coins it pays, the side and kind of the unit, and its permission to attack.
//
// Two hit-point values: `currentHP` alone decides death; the observable HP is what views, heals and
// the lowest-hit-points scan see. A heal (AddHP) raises HP only; the next hit sets it back from
// currentHP. A killing hit runs, inside TakeDamage: coins to the level, IsDie set, Death() (coins
// again and one coin icon), UnitDie published (stop points check their units at once), HP to 0,
// DamageEvent raised.
//
// Every woken unit hears the stop points: EnterToPoint sets CanAttack, ExitFromPoint clears it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/transform.h"
#include "platform/reactive/event.h"
#include "platform/reactive/observable.h"

namespace game {

class ITemporaryLevelVariables;
class IPoolUI;

enum class TypeOfUnit { Soldier = 0, Truck = 1, Tower = 2, Support = 3 };
enum class Clan { Player = 0, Enemy = 1, Neutral = 2 };

class UnitBase;

// What stands behind an object that can be hit.
class IUnitable {
 public:
  virtual ~IUnitable() = default;
  virtual UnitBase* GetUnit() = 0;
};

// How bullets, skills and the target scan reach a unit to damage it.
class ITakeDamage : public IUnitable {
 public:
  virtual void TakeDamage(int damage) = 0;
};

class UnitBase : public platform::Component, public ITakeDamage {
 public:
  static void Fields(platform::FieldTable& t);

  // Raised after every hit that reaches a live unit, the killing one included.
  platform::Event<> DamageEvent;

  void Awake() override;

  void TakeDamage(int damage) final;
  UnitBase* GetUnit() final { return this; }

  // Revives the unit at full hit points on the given side; CanAttack is left as it is.
  void Construct(Clan clan);
  // Raises (or lowers) the observable hit points within 0..maxHP; currentHP stays.
  void AddHP(int value);

  const platform::ObservableValue<int>& HP() const { return _hp; }
  const platform::ObservableValue<bool>& IsDie() const { return _isDie; }
  TypeOfUnit UnitType() const { return _unitType; }
  Clan UnitClan() const { return _clan; }
  platform::Transform* DamagePoint() const { return _damagePoint.Get(); }
  int MaxHP() const { return maxHP; }
  int CurrentHP() const { return currentHP; }
  int Coins() const { return coins; }
  bool CanAttack() const { return _canAttack; }
  void SetCanAttack(bool v) { _canAttack = v; }

 protected:
  // The kind's own set-up, once, when the unit wakes.
  virtual void Initialize() = 0;
  // The coin reward, once per death.
  virtual void Death();

  int currentHP = 0;
  int maxHP = 0;
  TypeOfUnit _unitType = TypeOfUnit::Soldier;
  Clan _clan = Clan::Player;
  platform::Ref<platform::Transform> _damagePoint;
  int coins = 0;
  ITemporaryLevelVariables* _tempGameVariables = nullptr;
  IPoolUI* _cashPool = nullptr;

 private:
  platform::ObservableValue<int> _hp{0};
  platform::ObservableValue<bool> _isDie{false};
  bool _canAttack = false;
};

}  // namespace game

CONVOY_ENUM_NAMES(game::TypeOfUnit, "Soldier", "Truck", "Tower", "Support");
CONVOY_ENUM_NAMES(game::Clan, "Player", "Enemy", "Neutral");
