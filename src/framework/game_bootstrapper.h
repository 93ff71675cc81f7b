// The start-up component of the start scene. When it wakes it builds the scene loader and the game's
// state machine (which creates and registers every service), enters the first state, and keeps
// itself and the loading curtain alive across every later scene load. It runs the game-flow routines.
//
// The start scene lists the loading curtain before this component, so the curtain has woken (and is
// closed) before the first state opens it.
#pragma once

#include <memory>

#include "framework/coroutine_runner.h"
#include "framework/scene_loader.h"
#include "framework/states/game_states.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace game {

class GameBootstrapper final : public platform::Component, public ICoroutineRunner {
 public:
  static void Fields(platform::FieldTable& t);
  void Awake() override;

  game::LoadingCurtain* Curtain() const { return LoadingCurtain.Get(); }
  GameStateMachine* Machine() const { return StateMachine.get(); }

  platform::Ref<game::LoadingCurtain> LoadingCurtain;
  std::unique_ptr<GameStateMachine> StateMachine;

 private:
  platform::RoutineHandle StartCoroutine(platform::Routine routine) override;
  void StopCoroutine(platform::RoutineHandle handle) override;

  std::unique_ptr<SceneLoader> _sceneLoader;
};

}  // namespace game
