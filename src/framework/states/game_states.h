// The game flow: the composition root (BootstrapState) and the five states of the level loop
//   BootstrapState -> LoadLevelState -> GameReadyState -> GameplayState -> WinState | LoseState
//   -> LoadLevelState ...
// Every wait is a routine on the bootstrap component, in seconds of scaled time.
//
// Repeated requests are ignored: a second start click, a second win or loss notice, or a second next
// or retry click while a state's wait runs requests nothing more, so no reward is paid twice; the win
// popup's 1 s timer ends when the win state exits.
#pragma once

#include <string>

#include "framework/coroutine_runner.h"
#include "framework/states/state_machine.h"
#include "platform/core/object.h"
#include "platform/core/subscription.h"

namespace game {

class AllServices;
class GameSettings;
class GameStateMachine;
class IEventBus;
class IGameVariables;
class ILevelFactory;
class ISaveLoadService;
class ITemporaryLevelVariables;
class IUiFactory;
class LoadingCurtain;
class LosePopup;
class OverlayPopup;
class SceneLoader;
class StartPopup;
class UpgradePopup;
class WinPopup;

inline constexpr const char* LevelSceneName = "MainScene";

// A state that has something to store when the game is closed while it is active.
class IQuitSavingState {
 public:
  virtual ~IQuitSavingState() = default;
  virtual void SaveOnQuit() = 0;
};

// Creates every service once, in a fixed order, and registers it; then starts the level loop.
class BootstrapState final : public IState {
 public:
  BootstrapState(GameStateMachine* stateMachine, AllServices& allServices);
  void Enter() override;
  void Exit() override {}

  static constexpr const char* NextSceneName = LevelSceneName;

 private:
  void RegisterServices();
  void EnterLoadLevel();

  GameStateMachine* _stateMachine;
  AllServices& _services;
};

class LoadLevelState final : public IPayloadedState<std::string> {
 public:
  LoadLevelState(GameStateMachine* stateMachine, SceneLoader* sceneLoader, LoadingCurtain* loadingCurtain,
                 ILevelFactory* levelFactory, IGameVariables* gameVariables, GameSettings* gameSettings,
                 ISaveLoadService* saveLoadService);
  void Enter(std::string sceneName) override;
  void Exit() override;

 private:
  void OnLoaded();

  GameStateMachine* _gameStateMachine;
  SceneLoader* _sceneLoader;
  platform::Ref<LoadingCurtain> _loadingCurtain;
  ILevelFactory* _levelFactory;
  IGameVariables* _gameVariables;
  GameSettings* _gameSettings;
};

class GameReadyState final : public IState, public IQuitSavingState {
 public:
  GameReadyState(GameStateMachine* stateMachine, IUiFactory* uiFactory, ITemporaryLevelVariables* temporaryLevelVariables,
                 IEventBus* eventBus, LoadingCurtain* loadingCurtain, ICoroutineRunner* coroutineRunner);
  void Enter() override;
  void Exit() override;
  // The purchases and choices made on the start and upgrade screens.
  void SaveOnQuit() override;

 private:
  void OnStartButtonClickEvent();
  platform::Routine StartGame();
  platform::Routine CloseCurtain();

  IUiFactory* _uiFactory;
  GameStateMachine* _gameStateMachine;
  ITemporaryLevelVariables* _temporaryLevelVariables;
  IEventBus* _eventBus;
  platform::Ref<LoadingCurtain> _loadingCurtain;
  ICoroutineRunner* _coroutineRunner;
  platform::Ref<StartPopup> _startPopup;
  platform::Ref<UpgradePopup> _upgradePopup;
  bool _starting = false;
};

class GameplayState final : public IState {
 public:
  GameplayState(GameStateMachine* stateMachine, IEventBus* eventBus, IUiFactory* uiFactory,
                ITemporaryLevelVariables* temporaryLevelVariables, ICoroutineRunner* coroutineRunner);
  void Enter() override;
  void Exit() override;

 private:
  void OnPlayerWinEvent();
  void OnPlayerLoseEvent();
  // The first notice of a level wins: later ones (of either kind) are ignored.
  void Finish(bool isWin);
  platform::Routine ToResult(bool isWin);
  void ToWinState();
  void ToLoseState();

  GameStateMachine* _gameStateMachine;
  IEventBus* _eventBus;
  IUiFactory* _uiFactory;
  ITemporaryLevelVariables* _temporaryLevelVariables;
  ICoroutineRunner* _coroutineRunner;
  platform::Ref<OverlayPopup> _overlayPopup;
  bool _finished = false;
};

class WinState final : public IState, public IQuitSavingState {
 public:
  WinState(GameStateMachine* stateMachine, IUiFactory* uiFactory, IGameVariables* gameVariables,
           LoadingCurtain* loadingCurtain, ICoroutineRunner* coroutineRunner,
           ITemporaryLevelVariables* temporaryLevelVariables);
  void Enter() override;
  void Exit() override;
  // What leaving by the next-level button stores, the next level number included; once.
  void SaveOnQuit() override;

  static constexpr int WinBonus = 500;

 private:
  void OpenWinPopup();
  void Popup_OnNextLevelEvent();

  GameStateMachine* _gameStateMachine;
  IUiFactory* _uiFactory;
  IGameVariables* _gameVariables;
  platform::Ref<LoadingCurtain> _loadingCurtain;
  ICoroutineRunner* _coroutineRunner;
  ITemporaryLevelVariables* _temporaryLevelVariables;
  platform::Ref<WinPopup> _popup;
  platform::Subscription _popupTimer;
  bool _leaving = false;
  bool _advanceOnExit = false;  // set once the next-level button's wait is over
  bool _savedOnQuit = false;    // the level end is stored: the exit must not advance again
};

class LoseState final : public IState, public IQuitSavingState {
 public:
  LoseState(GameStateMachine* stateMachine, IUiFactory* uiFactory, LoadingCurtain* loadingCurtain,
            ICoroutineRunner* coroutineRunner, IGameVariables* gameVariables);
  void Enter() override;
  void Exit() override;
  // What leaving by the retry button stores.
  void SaveOnQuit() override;

 private:
  void Popup_OnRetryLevelEvent();

  GameStateMachine* _gameStateMachine;
  IUiFactory* _uiFactory;
  platform::Ref<LoadingCurtain> _loadingCurtain;
  ICoroutineRunner* _coroutineRunner;
  IGameVariables* _gameVariables;
  platform::Ref<LosePopup> _popup;
  bool _leaving = false;
};

// What the win and the lose state do when they exit: advances the level number when `advanceLevel`,
// then saves all progress and the squad numbers, all in one commit of the store.
void SaveProgressAtLevelEnd(IGameVariables* gameVariables, bool advanceLevel = false);

// What closing the game stores (the window closed, SIGTERM, SIGINT), in one commit: on the win or lose
// screen what leaving it stores, on the start and upgrade screens what was bought and chosen there.
// While a level loads or is played nothing is: the last level end's progress stands, as after a crash.
void SaveProgressOnQuit();

class GameStateMachine final : public BaseStateMachine {
 public:
  GameStateMachine(SceneLoader* sceneLoader, LoadingCurtain* loadingCurtain, AllServices& services,
                   ICoroutineRunner* coroutineRunner);
  ~GameStateMachine() override;

  // The machine of the running game, or nullptr.
  static GameStateMachine* Current();
};

}  // namespace game
