/*
 * Moves a medic between following a patient and healing. Scan reports set the patient and start
 * the mover, a repeating poll compares distances, and StartHealing opens the zone and sets the
 * timer that closes it. `_healing` links these paths: it holds the patient and keeps the poll from
 * opening a second period.
 */
#include "combat/ai/ai_medic_controller.h"

#include "combat/ai/heal_place.h"
#include "combat/ai/unit_trigger.h"
#include "combat/units/movable.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/reactive/observable.h"
#include "platform/reactive/streams.h"

namespace game {

void AIMedicController::Fields(platform::FieldTable& t) {
  t.Add("_unitTrigger", &AIMedicController::_unitTrigger)
      .Add("_healPlace", &AIMedicController::_healPlace)
      .Add("_healingTime", &AIMedicController::_healingTime)
      .Add("_stopDistance", &AIMedicController::_stopDistance);
}

void AIMedicController::OnEnable() {
  if (!_mover) _mover = gameObject()->GetComponent<IMovable>();
  if (!_unit) _unit.Reset(gameObject()->GetComponent<UnitBase>());
  if (_unit)
    platform::rx::WatchValue<bool>(_unit->IsDie(), [this](const bool& dead) {
      if (dead) StopZone();
    }).AddTo(this);
  // The poll ends with each disabling, so every enabling starts its own.
  platform::rx::Interval(PollPeriod, [this] { CheckDistance(); }).UntilDisable(this);
}

void AIMedicController::Start() {
  // The flag keeps the scan registration single and tells OnDestroy whether there is one to
  // remove.
  if (_listening || !_unitTrigger) return;
  _unitTrigger->OnTriggeredEvent.Subscribe<&AIMedicController::OnTriggered>(this);
  _listening = true;
}

void AIMedicController::OnDestroy() {
  if (_listening && _unitTrigger) _unitTrigger->OnTriggeredEvent.Unsubscribe<&AIMedicController::OnTriggered>(this);
  _listening = false;
}

bool AIMedicController::Dead() const { return _unit && _unit->IsDie().Value(); }

void AIMedicController::OnTriggered(ITakeDamage* soldier) {
  // A dead medic lies where it fell until its pool takes it back: it neither follows nor heals.
  if (Dead()) return;
  if (_targetUnit && !_targetUnit->IsDie().Value() && _healing) return;
  UnitBase* patient = soldier ? soldier->GetUnit() : nullptr;
  // Stored before the checks, so a report without a unit clears the patient and leaves the poll
  // idle.
  _targetUnit.Reset(patient);
  if (!patient || !_mover) return;
  _mover->SetFollowTarget(patient->gameObject()->transform()->Root());
  _mover->StartMove();
}

void AIMedicController::CheckDistance() {
  if (!_targetUnit || _healing || Dead()) return;
  // Taken between the root objects, so offsets of child objects do not count; a distance equal to
  // `_stopDistance` is near enough.
  const float d = glm::length(transform()->Root()->Position() - _targetUnit->transform()->Root()->Position());
  if (d <= _stopDistance) StartHealing();
}

void AIMedicController::StartHealing() {
  _healing = true;
  if (_healPlace) _healPlace->StartHealing();
  // Tied to nothing: the period ends on time even if the medic is switched off meanwhile.
  platform::rx::Timer(_healingTime, [self = platform::Ref<AIMedicController>(this)] {
    // The timer can outlast the medic, hence the Ref and this test.
    if (!self) return;
    // From here the next poll may open a new period if the patient is still near.
    self->_healing = false;
    self->StopZone();
  });
}

void AIMedicController::StopZone() {
  if (_healPlace) _healPlace->StopHealing();
}

CONVOY_COMPONENT(AIMedicController);

}  // namespace game
