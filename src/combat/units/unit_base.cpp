/*
 * Implements the hit points, death and revival that the unit kinds share. Awake fetches the
 * services before it calls the kind's Initialize, and TakeDamage reaches the kind's own effects
 * through the virtual Death.
 */
#include "combat/units/unit_base.h"

#include <algorithm>

#include "framework/events/uni_message.h"
#include "framework/progress/game_variables.h"
#include "framework/services/all_services.h"
#include "framework/services/later_services.h"
#include "platform/core/game_object.h"
#include "ui/move_icon.h"

namespace game {

void UnitBase::Fields(platform::FieldTable& t) {
  t.Add("currentHP", &UnitBase::currentHP)
      .Add("maxHP", &UnitBase::maxHP)
      .Add("_unitType", &UnitBase::_unitType)
      .Add("_clan", &UnitBase::_clan)
      .Add("_damagePoint", &UnitBase::_damagePoint)
      .Add("coins", &UnitBase::coins);
}

void UnitBase::Awake() {
  if (currentHP >= 1) _hp = currentHP;
  auto& services = AllServices::Container();
  _tempGameVariables = services.Single<ITemporaryLevelVariables>();
  _cashPool = services.Single<IPoolUI>();
  Initialize();
  ReceiveMessage(MessageType::EnterToPoint, [this](const UniMessage&) { _canAttack = true; }).AddTo(this);
  ReceiveMessage(MessageType::ExitFromPoint, [this](const UniMessage&) { _canAttack = false; }).AddTo(this);
}

void UnitBase::TakeDamage(int damage) {
  // A dead unit ignores further hits, so the death steps below run once until Construct clears
  // _isDie.
  if (_isDie.Value()) return;
  currentHP -= damage;
  if (currentHP <= 0) {
    if (_tempGameVariables) _tempGameVariables->AddCoins(coins);
    // Cuts off the overkill before _isDie is set: 30 points hit for 200 give -170, and whoever
    // reacts to the death reads 0.
    currentHP = 0;
    _isDie = true;
    Death();
    PublishMessage(this, MessageType::UnitDie);
  }
  _hp = currentHP;
  DamageEvent.Invoke();
}

void UnitBase::Death() {
  if (coins == 0) return;
  if (_tempGameVariables) _tempGameVariables->AddCoins(coins);
  if (!_cashPool) return;
  if (MoveIcon* icon = _cashPool->GetCash()) icon->SetPositionAndStartMove(transform()->Position());
}

void UnitBase::Construct(Clan clan) {
  currentHP = maxHP;
  _hp = maxHP;
  _isDie = false;
  _clan = clan;
}

// Counts from the observable value: 90 plus 30 with maxHP 100 gives 100. The clamp needs maxHP to
// be at least 0.
void UnitBase::AddHP(int value) { _hp = std::clamp(_hp.Value() + value, 0, maxHP); }

}  // namespace game
