/*
 * Builds the game's services and the states of its flow. Constructing the state machine first
 * constructs BootstrapState, whose constructor checks the start data and registers the services
 * one by one; the machine then takes services from the same container to build the remaining five
 * states. The level loop starts only when BootstrapState is entered, which passes the level
 * scene's name to LoadLevelState. The order of the lines is therefore a dependency order, among
 * the services and among the states.
 */
#include <memory>

#include "combat/bullets/bullet_factory.h"
#include "framework/events/event_bus.h"
#include "framework/progress/game_variables.h"
#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "framework/services/later_services.h"
#include "framework/services/save_load_service.h"
#include "framework/services/service_host.h"
#include "framework/settings/game_settings.h"
#include "framework/states/game_states.h"
#include "level/level_factory.h"
#include "level/player_service.h"
#include "level/soldier_factory.h"
#include "platform/core/validation.h"
#include "publisher/analytics_module.h"
#include "ui/pool_ui.h"
#include "ui/ui_factory.h"

namespace game {

namespace {
// Makes a service, hands it to the engine's service host and registers it under TService.
template <class TService, class TImpl, class... Args>
TImpl* Register(AllServices& services, Args&&... args) {
  // The host owns the object and the container gets a plain pointer, so a registered service stays
  // valid as long as the host keeps it. The engine's host must exist before the first call.
  TImpl* s = ServiceHost::Current().Adopt(std::make_unique<TImpl>(std::forward<Args>(args)...));
  services.RegisterSingle<TService>(s);
  return s;
}
}  // namespace

BootstrapState::BootstrapState(GameStateMachine* stateMachine, AllServices& allServices)
    : _stateMachine(stateMachine), _services(allServices) {
  // Done here and not in Enter, because the state machine's constructor asks the container for
  // services right after this object is made.
  RegisterServices();
}

void BootstrapState::Enter() { EnterLoadLevel(); }

void BootstrapState::EnterLoadLevel() { _stateMachine->Enter<LoadLevelState, std::string>(NextSceneName); }

// Each step may use only the services registered before it: the popups made by the UI factory wake
// while it is built and find the first seven; the rest are fetched when they are first used.
void BootstrapState::RegisterServices() {
  platform::RequireStartData();  // what the game cannot play without, refused before anything is built
  auto& s = _services;
  Register<IAssetProvider, AssetProvider>(s);
  Register<ISaveLoadService, SaveLoadService>(s);
  // The settings are a loaded asset, so they are registered without being adopted and the host
  // does not own them. They have no store yet; LoadLevelState's constructor gives them one.
  s.RegisterSingle<GameSettings>(s.Single<IAssetProvider>()->GetDataAsset<GameSettings>(AssetPath::GameSettingsPath));
  Register<IGameVariables, GameVariables>(s, s.Single<ISaveLoadService>(), s.Single<IAssetProvider>());
  Register<IEventBus, EventBus>(s);
  Register<IAnalyticsModule, AnalyticsModule>(s, s.Single<IGameVariables>(), s.Single<IEventBus>());
  // Takes no arguments, so nothing in the call shows that it has to stay above the UI factory,
  // whose popups may look it up while they are built.
  Register<ITemporaryLevelVariables, TemporaryLevelVariables>(s);
  Register<IUiFactory, UiFactory>(s, s.Single<IAssetProvider>());
  Register<IPoolUI, PoolUI>(s, s.Single<IAssetProvider>(), s.Single<IUiFactory>(), s.Single<IEventBus>());
  Register<ISoldierFactory, SoldierFactory>(s, AssetPath::SoldiersPath, AssetPath::SupportsPath,
                                           s.Single<IAssetProvider>(), s.Single<IEventBus>());
  Register<IPlayerService, PlayerService>(s, s.Single<IAssetProvider>(), s.Single<IEventBus>(), s.Single<GameSettings>(),
                                          s.Single<ISoldierFactory>(), s.Single<IGameVariables>());
  Register<IBulletFactory, BulletFacrory>(s, AssetPath::BulletsPath, s.Single<IAssetProvider>(), s.Single<IEventBus>());
  // Comes last because it takes the player service, which in turn takes the soldier factory.
  Register<ILevelFactory, LevelFactory>(s, s.Single<IAssetProvider>(), s.Single<IGameVariables>(),
                                        s.Single<ITemporaryLevelVariables>(), s.Single<IEventBus>(),
                                        s.Single<ISoldierFactory>(), s.Single<GameSettings>(),
                                        s.Single<IPlayerService>());
}

namespace {
GameStateMachine* g_currentMachine = nullptr;
}  // namespace

GameStateMachine* GameStateMachine::Current() { return g_currentMachine; }

GameStateMachine::~GameStateMachine() {
  // Clears the pointer only if it still names this machine: when a second machine is made before
  // the first is destroyed, Current() goes on returning the second.
  if (g_currentMachine == this) g_currentMachine = nullptr;
}

GameStateMachine::GameStateMachine(SceneLoader* sceneLoader, LoadingCurtain* loadingCurtain, AllServices& services,
                                   ICoroutineRunner* coroutineRunner) {
  // Set before the first state is made, so Current() already answers while the services are being
  // built, though the machine has no states yet.
  g_currentMachine = this;
  AddState(std::make_unique<BootstrapState>(this, services));
  AddState(std::make_unique<GameReadyState>(this, services.Single<IUiFactory>(),
                                            services.Single<ITemporaryLevelVariables>(), services.Single<IEventBus>(),
                                            loadingCurtain, coroutineRunner));
  AddState(std::make_unique<LoadLevelState>(this, sceneLoader, loadingCurtain, services.Single<ILevelFactory>(),
                                            services.Single<IGameVariables>(), services.Single<GameSettings>(),
                                            services.Single<ISaveLoadService>()));
  AddState(std::make_unique<GameplayState>(this, services.Single<IEventBus>(), services.Single<IUiFactory>(),
                                           services.Single<ITemporaryLevelVariables>(), coroutineRunner));
  AddState(std::make_unique<WinState>(this, services.Single<IUiFactory>(), services.Single<IGameVariables>(),
                                      loadingCurtain, coroutineRunner, services.Single<ITemporaryLevelVariables>()));
  AddState(std::make_unique<LoseState>(this, services.Single<IUiFactory>(), loadingCurtain, coroutineRunner,
                                       services.Single<IGameVariables>()));
}

}  // namespace game
