// A stop point: a trigger on the track with the units that guard it placed directly under it. When
// the truck drives in, the point raises OnTruckInPoint, drops its trigger for good, publishes
// EnterToPoint, switches to its own camera and stops the truck. From then on it checks its units at
// every UnitDie message (from anywhere); once all are dead it publishes ExitFromPoint and PointClear
// and gives the camera back. A point whose units were all dead before the truck came clears as soon
// as the truck has been stopped; a point without units waits for the next UnitDie.
//
// Level template: the point object carries a trigger collider, a TrackPoint whose _vcamera names a
// disabled VirtualCamera (higher priority than the truck camera), and the guards as direct children:
//
//   {"name": "Point1", "layer": "Trigger", "transform": {"position": [0, 0, 40]},
//    "components": [{"type": "BoxCollider", "isTrigger": true, "center": [0, 2, 0], "size": [14, 4, 2]},
//                   {"type": "TrackPoint", "_vcamera": "Camera#VirtualCamera"}],
//    "children": [{"name": "Camera", "components": [{"type": "VirtualCamera", "enabled": false, ...}]},
//                 {"template": "Units/Enemy/Swat", "name": "Guard1", "transform": {"position": [3, 0, 12]}}]}
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"
#include "platform/reactive/event.h"
#include "platform/render/camera.h"

namespace game {

class UnitBase;
class TruckUnit;
class TrackPointStateMachine;

enum class PointStateKind { Enter, Ready, Exit };

// A unit under a point, with the death flag it last showed (kept if its object goes away).
struct PointUnit {
  platform::Ref<UnitBase> unit;
  bool lastIsDie = false;
  bool IsDie();
};

class PointStateBase {
 public:
  virtual ~PointStateBase() = default;
  virtual void Enter() {}
};

class PointStateEnter final : public PointStateBase {
 public:
  PointStateEnter(TrackPointStateMachine* stateMachine, platform::Ref<platform::VirtualCamera> vcamera)
      : _stateMachine(stateMachine), _vcamera(vcamera) {}
  void Enter() override;

 private:
  TrackPointStateMachine* _stateMachine;
  platform::Ref<platform::VirtualCamera> _vcamera;
};

class PointStateReady final : public PointStateBase {
 public:
  PointStateReady(TrackPointStateMachine* stateMachine, std::vector<PointUnit> units, platform::Component* owner)
      : _trackPointStateMachine(stateMachine), _units(std::move(units)), _owner(owner) {}
  void Enter() override;
  // Leaves for the exit state once every unit is dead (at once for a point without units).
  void CheckUnits();
  bool HasUnits() const { return !_units.empty(); }

 private:
  TrackPointStateMachine* _trackPointStateMachine;
  std::vector<PointUnit> _units;
  platform::SubscriptionBag _disposed;
  platform::Component* _owner;  // the point: the wait ends with it at the latest
};

class PointStateExit final : public PointStateBase {
 public:
  explicit PointStateExit(platform::Ref<platform::VirtualCamera> vcamera) : _vcamera(vcamera) {}
  void Enter() override;

 private:
  platform::Ref<platform::VirtualCamera> _vcamera;
};

class TrackPointStateMachine {
 public:
  TrackPointStateMachine(platform::Ref<platform::VirtualCamera> vcamera, std::vector<PointUnit> units,
                         platform::Component* owner);
  void EnterToState(PointStateKind kind);
  PointStateReady& Ready() { return static_cast<PointStateReady&>(*_states.at(PointStateKind::Ready)); }
  // The last state entered (meaningful once the truck has come).
  PointStateKind Current() const { return _current; }

 private:
  platform::Ref<platform::VirtualCamera> _vcamera;
  std::map<PointStateKind, std::unique_ptr<PointStateBase>> _states;
  PointStateKind _current = PointStateKind::Enter;
};

class TrackPoint final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  // Raised when the truck enters, before anything else happens at the point.
  platform::Event<> OnTruckInPoint;

  // The units collected when the point started (its direct children that carry a unit).
  const std::vector<platform::Ref<UnitBase>>& Units() const { return _units; }
  // Whether the truck has come, and whether the point has been cleared since.
  bool IsReached() const { return _reached; }
  bool IsCleared() const;

  void Start() override;
  void OnDestroy() override { UnSubscribe(); }
  void UnSubscribe() { _disposable.Dispose(); }

 private:
  void InitializeUnits();
  void EnterToState(TruckUnit* truck);

  platform::Ref<platform::VirtualCamera> _vcamera;
  std::vector<platform::Ref<UnitBase>> _units;
  platform::Subscription _disposable;
  std::unique_ptr<TrackPointStateMachine> _stateMachine;
  bool _reached = false;
};

}  // namespace game
