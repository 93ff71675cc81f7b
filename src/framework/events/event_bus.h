// The five game-flow events of the level loop. The level-loop states and the level root raise them;
// services and components subscribe:
//
//   bus->LevelLoadedEvent().Subscribe<&SoldierFactory::OnLevelLoaded>(this);
//   bus->LevelLoadedEvent().Unsubscribe<&SoldierFactory::OnLevelLoaded>(this);
//
// Subscribers run synchronously in subscription order; one that subscribes or unsubscribes during a
// broadcast takes effect from the next broadcast. Every broadcast is written to the run's trace (kind
// "event", the event's name).
#pragma once

#include <functional>

#include "framework/services/all_services.h"
#include "platform/reactive/event.h"

namespace game {

// The subscribe side of a parameterless event: what holders of the bus may do with it.
class EventHook {
 public:
  using Handler = platform::Delegate<>;
  explicit EventHook(platform::Event<>& e) : _event(e) {}

  template <auto Method, class C>
  void Subscribe(C* obj) {
    _event.Subscribe<Method>(obj);
  }
  template <auto Method, class C>
  void Unsubscribe(C* obj) {
    _event.Unsubscribe<Method>(obj);
  }
  void Subscribe(const Handler& h) { _event.Subscribe(h); }
  // Returns the handler, to unsubscribe it later.
  Handler Subscribe(std::function<void()> fn) { return _event.Subscribe(std::move(fn)); }
  void Unsubscribe(const Handler& h) { _event.Unsubscribe(h); }
  size_t Count() const { return _event.Count(); }

 private:
  platform::Event<>& _event;
};

class IEventBus : public IService {
 public:
  virtual EventHook LevelLoadedEvent() = 0;
  virtual EventHook GamePlayStartEvent() = 0;
  virtual EventHook LevelFinishedEvent() = 0;
  virtual EventHook PlayerWinEvent() = 0;
  virtual EventHook PlayerLoseEvent() = 0;
  virtual void BroadcastLevelLoaded() = 0;
  virtual void BroadcastGamePlayStart() = 0;
  virtual void BroadcastLevelFinished() = 0;
  virtual void BroadcastPlayerWin() = 0;
  virtual void BroadcastPlayerLose() = 0;
};

class EventBus final : public IEventBus {
 public:
  EventHook LevelLoadedEvent() override { return EventHook(_levelLoadedEvent); }
  EventHook GamePlayStartEvent() override { return EventHook(_gamePlayStartEvent); }
  EventHook LevelFinishedEvent() override { return EventHook(_levelFinishedEvent); }
  EventHook PlayerWinEvent() override { return EventHook(_playerWinEvent); }
  EventHook PlayerLoseEvent() override { return EventHook(_playerLoseEvent); }
  void BroadcastLevelLoaded() override { Broadcast(_levelLoadedEvent, "LevelLoadedEvent"); }
  void BroadcastGamePlayStart() override { Broadcast(_gamePlayStartEvent, "GamePlayStartEvent"); }
  void BroadcastLevelFinished() override { Broadcast(_levelFinishedEvent, "LevelFinishedEvent"); }
  void BroadcastPlayerWin() override { Broadcast(_playerWinEvent, "PlayerWinEvent"); }
  void BroadcastPlayerLose() override { Broadcast(_playerLoseEvent, "PlayerLoseEvent"); }

 private:
  static void Broadcast(const platform::Event<>& e, const char* name);

  platform::Event<> _levelLoadedEvent;
  platform::Event<> _gamePlayStartEvent;
  platform::Event<> _levelFinishedEvent;
  platform::Event<> _playerWinEvent;
  platform::Event<> _playerLoseEvent;
};

}  // namespace game
