// A state machine whose states are objects, one per state type, looked up by type. A transition exits
// the active state, makes the new one active and then enters it, all inside the caller's call: when a
// state's Enter requests the next transition, its own Exit runs inside that Enter. Nothing is queued or
// refused; entering the active type exits and enters it again. Every state entered is written to the
// run's trace (kind "state", the state's type as the name).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "platform/core/fields.h"

namespace game {

class IExitableState {
 public:
  virtual ~IExitableState() = default;
  virtual void Exit() = 0;
};

class IState : public IExitableState {
 public:
  virtual void Enter() = 0;
};

template <class TPayload>
class IPayloadedState : public IExitableState {
 public:
  virtual void Enter(TPayload payload) = 0;
};

class BaseStateMachine {
 public:
  virtual ~BaseStateMachine() = default;

  template <class TState>
  void Enter() {
    static_assert(std::is_base_of_v<IState, TState>);
    TState* state = ChangeState<TState>();
    TraceEntered<TState>(nlohmann::json::object());
    state->Enter();
  }

  template <class TState, class TPayload>
  void Enter(TPayload payload) {
    static_assert(std::is_base_of_v<IPayloadedState<TPayload>, TState>);
    TState* state = ChangeState<TState>();
    TraceEntered<TState>({{"payload", payload}});
    state->Enter(std::move(payload));
  }

  // The state entered last, or nullptr before the first transition.
  IExitableState* ActiveState() const { return _activeState; }
  template <class TState>
  bool IsActive() const {
    return _activeState && _activeState == FindState(typeid(TState));
  }

 protected:
  template <class TState>
  void AddState(std::unique_ptr<TState> state) {
    _states[typeid(TState)] = std::move(state);
  }

 private:
  template <class TState>
  TState* ChangeState() {
    if (_activeState) _activeState->Exit();
    TState* state = GetState<TState>();
    _activeState = state;
    return state;
  }
  // Throws std::out_of_range for a type that has no state; the old state has exited by then.
  template <class TState>
  TState* GetState() {
    auto it = _states.find(typeid(TState));
    if (it == _states.end())
      throw std::out_of_range("no state " + platform::Demangle(typeid(TState).name()) + " in the state machine");
    return dynamic_cast<TState*>(it->second.get());
  }
  IExitableState* FindState(std::type_index t) const {
    auto it = _states.find(t);
    return it == _states.end() ? nullptr : it->second.get();
  }
  template <class TState>
  static void TraceEntered(const nlohmann::json& data) {
    WriteTrace(platform::Demangle(typeid(TState).name()), data);
  }
  static void WriteTrace(const std::string& name, const nlohmann::json& data);

  std::unordered_map<std::type_index, std::unique_ptr<IExitableState>> _states;
  IExitableState* _activeState = nullptr;
};

}  // namespace game
