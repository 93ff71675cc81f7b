/*
 * Builds the scene loader and state machine in dependency order, since the machine takes the
 * loader, the curtain and this object as its routine runner.
 */
#include "framework/game_bootstrapper.h"

#include <stdexcept>

#include "framework/services/all_services.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "ui/popup.h"

namespace game {

void GameBootstrapper::Fields(platform::FieldTable& t) { t.Add("LoadingCurtain", &GameBootstrapper::LoadingCurtain); }

void GameBootstrapper::Awake() {
  // Checked before anything is built, so a scene with no curtain assigned fails with the object's
  // path in the message.
  if (!LoadingCurtain) throw std::runtime_error("GameBootstrapper \"" + gameObject()->Path() + "\" has no LoadingCurtain");
  _sceneLoader = std::make_unique<SceneLoader>(this);
  AllServices& services = AllServices::Container();
  StateMachine = std::make_unique<GameStateMachine>(_sceneLoader.get(), LoadingCurtain.Get(), services, this);
  StateMachine->Enter<BootstrapState>();
  platform::DontDestroyOnLoad(LoadingCurtain->gameObject());
  platform::DontDestroyOnLoad(gameObject());
}

platform::RoutineHandle GameBootstrapper::StartCoroutine(platform::Routine routine) {
  // Started with this component as owner, which Awake keeps across scene loads.
  return platform::StartRoutine(std::move(routine), this);
}

void GameBootstrapper::StopCoroutine(platform::RoutineHandle handle) { handle.Stop(); }

CONVOY_COMPONENT(GameBootstrapper);

}  // namespace game
