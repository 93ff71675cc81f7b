// Movement of every unit that walks or drives on the navigation mesh, by steering its agent: follow
// a transform or head for a fixed point (the destination refreshed every physics step), or steer
// once toward a point. A dead unit is never moved (its first step halts the agent), and after the
// player's win no destination is set any more. Speed is the agent's speed as last sampled.
//
// A mover needs a UnitBase beside it to set destinations; without one its steps do nothing.
#pragma once

#include "combat/units/movable.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"
#include "platform/reactive/observable.h"

namespace platform {
class NavMeshAgent;
}

namespace game {

class IEventBus;
class UnitBase;

class UnitMover final : public platform::Component, public IMovable {
 public:
  static void Fields(platform::FieldTable& t);

  platform::Transform* FollowTarget() const override { return _followTarget.Get(); }
  void SetFollowTarget(platform::Transform* target) override { _followTarget.Reset(target); }
  void StartMove() override;
  void StartMove(const platform::Vec3& point) override;
  void MoveToPoint(const platform::Vec3& point) override;
  void MoveToPointForce(const platform::Vec3& point) override;
  void StopMove() override;

  const platform::ObservableValue<float>& Speed() const { return _speed; }
  platform::NavMeshAgent* Agent() const { return _agent.Get(); }

  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void InitializeAgent();
  void SetToStopped(bool flag);
  bool CheckForDie();
  void OnPlayerWin();
  void EndMovement() { _moving.Dispose(); }

  int _prioritetFrom = 40;
  int _prioritetTo = 60;
  platform::Ref<platform::NavMeshAgent> _agent;
  IEventBus* _eventBus = nullptr;
  platform::Ref<UnitBase> _unit;
  platform::Subscription _moving;
  bool _canMove = true;
  platform::ObservableValue<float> _speed{0.f};
  platform::Ref<platform::Transform> _followTarget;
};

}  // namespace game
