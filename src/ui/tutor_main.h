// The tutorial: it sits in the level template that teaches deployment, with three of the level's stop
// points. When play starts it locks the action bar (0.1 s later, so taps in that moment still act): every
// item's button off and the tank item hidden. At each point it unlocks one item, opens the tutorial
// popup with the finger over it and waits for that item's order: the soldier at the first point, the
// support at the second (whose order also sends a UnitDie 4 s later, so the waiting point tests its
// units again), the skill at the third (which then stays unlocked). At the level's end it gives the bar
// back: every button on and the tank item shown.
//
// An item that cools keeps its own button: it switches it off while cooling and on when ready, over
// the tutorial's lock.
//
// A step still waiting when the level ends ends with it: its order subscription is dropped and the popup
// closed, so neither outlives the level's objects nor shows in the next level. The same holds when the
// tutorial's objects go without a level end.
//
// Level template:
//   {"name": "Tutor", "components": [{"type": "TutorMain", "_point1": "Points/Point1#TrackPoint",
//    "_point2": "Points/Point2#TrackPoint", "_point3": "Points/Point3#TrackPoint"}]}
#pragma once

#include <cstddef>

#include "framework/events/uni_message.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"

namespace game {

class GroupViewer;
class IEventBus;
class ItemBase;
class OverlayPopup;
class TrackPoint;
class TutorPopup;

class TutorMain final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void Start() override;
  void OnDestroy() override;

 private:
  void OnGamePlayStart();
  void DisableButtons();
  void OnTruckInPoint1();
  void OnTruckInPoint2();
  void OnTruckInPoint3();
  // Unlocks the item, shows the finger over it and waits for the first `order`; `after` runs once the
  // step is done.
  void RunStep(size_t index, MessageType order, bool lockAfter, void (*after)());
  void Finish();
  void Unsubscribe();
  void EndWaitingStep();
  static void SendMessage();

  platform::Ref<TrackPoint> _point1;
  platform::Ref<TrackPoint> _point2;
  platform::Ref<TrackPoint> _point3;
  platform::Ref<OverlayPopup> _overlayPopup;
  platform::Ref<GroupViewer> _groupViewer;
  platform::Ref<TutorPopup> _tutorUI;
  IEventBus* _eventBus = nullptr;
  platform::SubscriptionBag _disposobles;
  bool _subscribed = false;
  bool _finished = false;
};

// Marks a tutorial spot in a level; it carries no behaviour.
class TutorPoint final : public platform::Component {};

}  // namespace game
