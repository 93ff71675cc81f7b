// The healer's brain. It takes its patient from its scan's reports (the lowest-hit-points rule),
// follows it, and when a 0.5 s poll finds it within `_stopDistance` opens a heal period of
// `_healingTime` seconds in its heal zone. During a heal period it changes patient only if the
// patient has died. The medic never attacks. Its death stops the zone at once; the period's own timer
// still ends the period. A dead medic takes no patient and opens no heal period until it is revived.
#pragma once

#include "combat/units/unit_base.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace game {

class HealPlace;
class IMovable;
class UnitTrigger;

class AIMedicController final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  static constexpr float PollPeriod = 0.5f;

  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

  void OnTriggered(ITakeDamage* soldier);
  void CheckDistance();
  void StartHealing();

  UnitBase* Target() const { return _targetUnit.Get(); }
  bool IsHealing() const { return _healing; }

 private:
  void StopZone();
  bool Dead() const;

  platform::Ref<UnitTrigger> _unitTrigger;
  platform::Ref<HealPlace> _healPlace;
  float _healingTime = 3.f;
  float _stopDistance = 1.f;
  IMovable* _mover = nullptr;
  platform::Ref<UnitBase> _unit;
  platform::Ref<UnitBase> _targetUnit;
  bool _healing = false;
  bool _listening = false;
};

}  // namespace game
