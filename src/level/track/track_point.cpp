/*
 * Start gathers the guards, builds the state machine and only then arms the trigger, because the
 * trigger's callback uses the machine. The first truck collider runs Enter and Ready in one nested
 * call, and Ready's UnitDie subscription later carries the point to Exit. No state leads back to
 * an earlier one, so a point runs through once.
 */
#include "level/track/track_point.h"

#include "combat/units/movable.h"
#include "combat/units/unit_kinds.h"
#include "framework/events/uni_message.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/types.h"
#include "platform/physics/collider.h"
#include "platform/physics/trigger_events.h"

namespace game {

// Refreshes the cached flag while the reference holds, so a guard last seen dead still counts as
// dead after its object is gone.
bool PointUnit::IsDie() {
  if (unit) lastIsDie = unit->IsDie().Value();
  return lastIsDie;
}

// ---- states -------------------------------------------------------------------------------------

void PointStateEnter::Enter() {
  platform::LogInfo("Enter state");
  PublishMessage(nullptr, MessageType::EnterToPoint);
  if (_vcamera) _vcamera->SetEnabled(true);
  _stateMachine->EnterToState(PointStateKind::Ready);
}

void PointStateReady::Enter() {
  platform::LogInfo("Ready state");
  ReceiveMessage(MessageType::UnitDie, [this](const UniMessage&) { CheckUnits(); }).AddTo(_disposed).AddTo(_owner);
}

void PointStateReady::CheckUnits() {
  for (PointUnit& u : _units)
    if (!u.IsDie()) return;
  // Dropped before the exit messages go out, so a later UnitDie cannot clear the point a second
  // time.
  _disposed.Clear();
  _trackPointStateMachine->EnterToState(PointStateKind::Exit);
}

void PointStateExit::Enter() {
  platform::LogInfo("Exit state");
  PublishMessage(nullptr, MessageType::ExitFromPoint);
  PublishMessage(nullptr, MessageType::PointClear);
  if (_vcamera) _vcamera->SetEnabled(false);
}

TrackPointStateMachine::TrackPointStateMachine(platform::Ref<platform::VirtualCamera> vcamera,
                                               std::vector<PointUnit> units, platform::Component* owner)
    : _vcamera(vcamera) {
  _states[PointStateKind::Enter] = std::make_unique<PointStateEnter>(this, vcamera);
  _states[PointStateKind::Ready] = std::make_unique<PointStateReady>(this, std::move(units), owner);
  _states[PointStateKind::Exit] = std::make_unique<PointStateExit>(vcamera);
}

void TrackPointStateMachine::EnterToState(PointStateKind kind) {
  // Set before Enter() runs because a state may switch again from inside it: entering Enter nests
  // into Ready, and assigning afterwards would overwrite Ready with Enter.
  _current = kind;
  _states.at(kind)->Enter();
}

// ---- the point ----------------------------------------------------------------------------------

void TrackPoint::Fields(platform::FieldTable& t) { t.Add("_vcamera", &TrackPoint::_vcamera); }

// The machine is built in Start, so a query before that gives false.
bool TrackPoint::IsCleared() const { return _reached && _stateMachine && _stateMachine->Current() == PointStateKind::Exit; }

void TrackPoint::InitializeUnits() {
  for (platform::Transform* child : transform()->Children())
    if (auto* unit = child->gameObject()->GetComponent<UnitBase>()) _units.emplace_back(unit);
}

void TrackPoint::Start() {
  InitializeUnits();
  std::vector<PointUnit> units;
  for (const auto& u : _units) units.push_back({u, u->IsDie().Value()});
  _stateMachine = std::make_unique<TrackPointStateMachine>(_vcamera, std::move(units), this);
  _disposable = platform::rx::OnTriggerEnter(gameObject(), [this](platform::Collider* other) {
    if (!other) return;
    if (auto* truck = other->GetComponentInParent<TruckUnit>()) EnterToState(truck);
  });
}

void TrackPoint::EnterToState(TruckUnit* truck) {
  _reached = true;
  OnTruckInPoint.Invoke();
  // Disposed before the states run, so another collider of the truck cannot start them again.
  _disposable.Dispose();
  // Entering publishes messages whose handlers may remove the truck, so it is held as a Ref and
  // tested again before use.
  platform::Ref<TruckUnit> truckRef(truck);
  _stateMachine->EnterToState(PointStateKind::Enter);
  if (!truckRef) return;
  if (auto* mover = truckRef->gameObject()->GetComponent<IMovable>()) mover->StopMove();
  // Guards that all fell before the truck came (a skill, the developer key) release it at once.
  if (_stateMachine->Current() == PointStateKind::Ready && _stateMachine->Ready().HasUnits())
    _stateMachine->Ready().CheckUnits();
}

CONVOY_COMPONENT(TrackPoint);

}  // namespace game
