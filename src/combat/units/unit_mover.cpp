/*
 * Steers a unit's navigation agent from one physics-step subscription, _moving, which a new order
 * replaces and StopMove or a disable ends. Both StartMove overloads and MoveToPointForce lead to
 * MoveToPoint, the one place that sets a destination, so its checks for death and for _canMove
 * cover them all.
 */
#include "combat/units/unit_mover.h"

#include "combat/units/unit_base.h"
#include "framework/events/event_bus.h"
#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/types.h"
#include "platform/navigation/navigation.h"
#include "platform/reactive/streams.h"

namespace game {

void UnitMover::Fields(platform::FieldTable& t) {
  t.Add("_prioritetFrom", &UnitMover::_prioritetFrom).Add("_prioritetTo", &UnitMover::_prioritetTo);
}

void UnitMover::Start() {
  _eventBus = AllServices::Container().Single<IEventBus>();
  if (_eventBus) _eventBus->PlayerWinEvent().Subscribe<&UnitMover::OnPlayerWin>(this);
  _unit.Reset(gameObject()->GetComponent<UnitBase>());
  InitializeAgent();
}

void UnitMover::OnDisable() { EndMovement(); }

void UnitMover::OnDestroy() {
  if (_eventBus) _eventBus->PlayerWinEvent().Unsubscribe<&UnitMover::OnPlayerWin>(this);
}

void UnitMover::InitializeAgent() {
  const int priority = platform::Rng().Range(_prioritetFrom, _prioritetTo);
  _agent.Reset(gameObject()->GetComponent<platform::NavMeshAgent>());
  if (_agent) _agent->SetAvoidancePriority(priority);
}

void UnitMover::SetToStopped(bool flag) {
  if (!gameObject()->activeInHierarchy() || !_agent) return;
  if (_agent->isStopped() != flag) _agent->SetStopped(flag);
}

// Returns true when the unit is alive and may go on; false means there is no unit or it is dead.
// For a dead unit it also ends the subscription and halts the agent.
bool UnitMover::CheckForDie() {
  if (!_unit) return false;
  if (!_unit->IsDie().Value()) return true;
  EndMovement();
  SetToStopped(true);
  return false;
}

void UnitMover::MoveToPoint(const platform::Vec3& point) {
  if (!CheckForDie() || !_canMove) return;
  SetToStopped(false);
  if (!_agent) return;
  const float sampled = glm::length(_agent->velocity());
  _agent->SetDestination(point);
  _speed = sampled;
}

void UnitMover::StartMove() {
  // StartMove can be called before Start has run, so the agent is fetched here if it is still
  // missing.
  if (!_agent) InitializeAgent();
  SetToStopped(false);
  EndMovement();
  // Ends when the mover is disabled (or dies with its object), not with the target.
  _moving = platform::rx::EveryFixedUpdate([self = platform::Ref<UnitMover>(this)] {
    if (!self) return;
    // The target is read anew each step, so SetFollowTarget takes effect without another
    // StartMove, and a null target just skips the step.
    if (platform::Transform* target = self->FollowTarget()) self->MoveToPoint(target->Position());
  });
}

void UnitMover::StartMove(const platform::Vec3& point) {
  if (!CheckForDie()) return;
  SetToStopped(false);
  EndMovement();
  _moving = platform::rx::EveryFixedUpdate([self = platform::Ref<UnitMover>(this), point] {
    if (self) self->MoveToPoint(point);
  });
}

void UnitMover::MoveToPointForce(const platform::Vec3& point) {
  if (!CheckForDie()) return;
  // The running subscription has to end first, or its next step would replace this destination.
  EndMovement();
  MoveToPoint(point);
}

void UnitMover::StopMove() {
  EndMovement();
  // With the subscription gone nothing samples the speed any more, so it is zeroed by hand;
  // observers would otherwise keep the last moving value.
  _speed = 0.f;
  SetToStopped(true);
}

void UnitMover::OnPlayerWin() {
  _canMove = false;
  StopMove();
}

CONVOY_COMPONENT(UnitMover);

}  // namespace game
