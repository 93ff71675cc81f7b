/*
 * Leads the player through three truck stops, unlocking one action-bar item at a time. Start takes
 * the popups from the UI factory and subscribes to the bus and the stop points; a point's signal
 * enters RunStep, which keeps its order subscription in `_disposobles` until the order comes. A
 * non-empty bag therefore means that a step is waiting, and EndWaitingStep relies on that. Finish
 * and OnDestroy both tear down through Unsubscribe, and `_finished` keeps the delayed lock from
 * acting after the level's end.
 */
#include "ui/tutor_main.h"

#include "framework/events/event_bus.h"
#include "level/track/track_point.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/types.h"
#include "platform/reactive/streams.h"
#include "ui/group_viewer.h"
#include "ui/overlay_popup.h"
#include "ui/tutor_popup.h"
#include "ui/ui_factory.h"

namespace game {

namespace {
constexpr double kLockDelay = 0.1;
constexpr double kUnitDieDelay = 4.0;
// Counted from zero, so this is the fourth item of the bar; the steps teach items 0, 1 and 2.
constexpr size_t kTankItem = 3;

// Accepts a null item and an item without a button, so callers can pass a reference that has gone
// empty.
void SetButton(ItemBase* item, bool on) {
  if (item && item->Button()) item->Button()->SetEnabled(on);
}
}  // namespace

void TutorMain::Fields(platform::FieldTable& t) {
  t.Add("_point1", &TutorMain::_point1).Add("_point2", &TutorMain::_point2).Add("_point3", &TutorMain::_point3);
}

void TutorMain::Start() {
  auto* uiFactory = AllServices::Container().Single<IUiFactory>();
  _eventBus = AllServices::Container().Single<IEventBus>();
  // Returning here leaves `_subscribed` false and the points unsubscribed, so no step can start
  // and Unsubscribe leaves the bus alone.
  if (!uiFactory || !_eventBus) {
    platform::LogError(gameObject()->Path() + ": the tutorial needs the UI factory and the event bus");
    return;
  }
  _tutorUI.Reset(uiFactory->GetTutorPopup());
  _overlayPopup.Reset(uiFactory->GetOverlayPopup());
  if (_overlayPopup) _groupViewer.Reset(_overlayPopup->GetGroupViewer());

  _eventBus->GamePlayStartEvent().Subscribe<&TutorMain::OnGamePlayStart>(this);
  _eventBus->LevelFinishedEvent().Subscribe<&TutorMain::Finish>(this);
  _subscribed = true;
  struct Hook {
    platform::Ref<TrackPoint>& point;
    const char* field;
  };
  // A missing point is logged by its field name and costs only its own step; the other points are
  // still subscribed below.
  for (const Hook& h : {Hook{_point1, "_point1"}, Hook{_point2, "_point2"}, Hook{_point3, "_point3"}})
    if (!h.point) platform::LogError(gameObject()->Path() + ": TutorMain." + h.field + " names no stop point");
  if (_point1) _point1->OnTruckInPoint.Subscribe<&TutorMain::OnTruckInPoint1>(this);
  if (_point2) _point2->OnTruckInPoint.Subscribe<&TutorMain::OnTruckInPoint2>(this);
  if (_point3) _point3->OnTruckInPoint.Subscribe<&TutorMain::OnTruckInPoint3>(this);
}

void TutorMain::OnDestroy() {
  Unsubscribe();
  EndWaitingStep();
}

void TutorMain::OnGamePlayStart() {
  // The bar fills its items just before play starts; lock them a moment later. The timer is tied to
  // no object, so it checks that the tutorial still runs.
  platform::rx::Timer(kLockDelay, [self = platform::Ref<TutorMain>(this)] {
    // If the level ends 0.05 s after play starts, Finish has already given the bar back when this
    // fires at 0.1 s; without the `_finished` test the buttons would be locked again.
    if (self && !self->_finished) self->DisableButtons();
  });
}

void TutorMain::DisableButtons() {
  if (!_groupViewer) return;
  for (auto& item : _groupViewer->Items()) SetButton(item.Get(), false);
  if (ItemBase* tank = _groupViewer->Item(kTankItem)) tank->gameObject()->SetActive(false);
}

void TutorMain::OnTruckInPoint1() { RunStep(0, MessageType::CreateSupports, true, nullptr); }
void TutorMain::OnTruckInPoint2() { RunStep(1, MessageType::CreateSupports, true, &TutorMain::SendMessage); }
void TutorMain::OnTruckInPoint3() { RunStep(2, MessageType::CreateSkills, false, nullptr); }

void TutorMain::RunStep(size_t index, MessageType order, bool lockAfter, void (*after)()) {
  ItemBase* item = _groupViewer ? _groupViewer->Item(index) : nullptr;
  // Without the item or the popup the step is skipped before anything is unlocked, so no
  // subscription is left waiting.
  if (!item || !_tutorUI) {
    platform::LogWarning(gameObject()->Path() + ": the action bar has no item " + std::to_string(index) + " to teach");
    return;
  }
  SetButton(item, true);
  _tutorUI->OpenPopup();
  _tutorUI->SetFingerPosition(item->transform()->Position());
  // The first message of this type ends the step, whoever sent it. The item is held by reference
  // because it may be gone by the time the order arrives.
  ReceiveMessage(order, [this, item = platform::Ref<ItemBase>(item), lockAfter, after](const UniMessage&) {
    const auto then = after;  // this handler is dropped with the bag
    if (lockAfter) SetButton(item.Get(), false);
    if (_tutorUI) _tutorUI->ClosePopup();
    // Clearing the bag destroys this closure with its captures, so nothing captured, `this`
    // included, may be read after it; only the local copy `then` is still valid.
    _disposobles.Clear();
    if (then) then();
  }).AddTo(_disposobles);
}

// Tests the waiting stop point's units again; tied to no object, it goes out even after the level ended.
void TutorMain::SendMessage() {
  platform::rx::Timer(kUnitDieDelay, [] { PublishMessage(nullptr, MessageType::UnitDie); });
}

void TutorMain::Finish() {
  // Unsubscribing first keeps a stop point from opening a new step while the bar is being given
  // back.
  Unsubscribe();
  _finished = true;
  EndWaitingStep();
  if (!_groupViewer) return;
  for (auto& item : _groupViewer->Items()) SetButton(item.Get(), true);
  if (ItemBase* tank = _groupViewer->Item(kTankItem)) tank->gameObject()->SetActive(true);
}

void TutorMain::Unsubscribe() {
  if (_point1) _point1->OnTruckInPoint.Unsubscribe<&TutorMain::OnTruckInPoint1>(this);
  if (_point2) _point2->OnTruckInPoint.Unsubscribe<&TutorMain::OnTruckInPoint2>(this);
  if (_point3) _point3->OnTruckInPoint.Unsubscribe<&TutorMain::OnTruckInPoint3>(this);
  // Finish and a later OnDestroy both come through here; the flag lets only the first of them
  // reach the bus.
  if (!_subscribed) return;
  _subscribed = false;
  // The bus outlives every level, but not the engine: drop it only while it is still the one served.
  IEventBus* bus = AllServices::Container().Single<IEventBus>();
  if (!bus || bus != _eventBus) return;
  bus->LevelFinishedEvent().Unsubscribe<&TutorMain::Finish>(this);
  bus->GamePlayStartEvent().Unsubscribe<&TutorMain::OnGamePlayStart>(this);
}

void TutorMain::EndWaitingStep() {
  // An empty bag means that no step is waiting, so the popup is left as it is.
  if (_disposobles.Count() == 0) return;
  _disposobles.Clear();
  if (_tutorUI) _tutorUI->ClosePopup();
}

CONVOY_COMPONENT(TutorMain);
CONVOY_COMPONENT(TutorPoint);

}  // namespace game
