/*
 * Runs the level loop: load and build the level, wait on the start screen, play, show the win or
 * lose popup, then load again. The state objects are made once and re-entered for each level, so
 * Enter resets the flags they keep and Exit takes back the event subscriptions. The waits before a
 * switch run as routines on the shared runner, and a flag set at the first click or notice keeps a
 * second routine from starting. Progress is held in the shared game variables and settings and
 * committed together at the level end or on quitting.
 */
#include "framework/events/event_bus.h"
#include "framework/progress/game_variables.h"
#include "framework/scene_loader.h"
#include "framework/services/later_services.h"
#include "framework/settings/game_settings.h"
#include "framework/states/game_states.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/random.h"
#include "platform/reactive/streams.h"
#include "ui/game_flow_popups.h"
#include "ui/overlay_popup.h"
#include "ui/ui_factory.h"

namespace game {

using platform::Routine;
using platform::Seconds;

namespace {
template <class P>
void Open(const platform::Ref<P>& popup) {
  if (popup) popup->OpenPopup();
}
template <class P>
void Close(const platform::Ref<P>& popup) {
  if (popup) popup->ClosePopup();
}

// The way out of a finished level: the curtain, 0.6 s, then the level scene again. A won level
// raises `advance` first: its state's exit advances the level number in the level end's one commit.
Routine LeaveLevel(GameStateMachine* machine, platform::Ref<LoadingCurtain> curtain, bool* advance) {
  Open(curtain);
  co_await Seconds(0.6);
  // Raised after the wait and not at the click, so an exit during the 0.6 s saves without
  // advancing. It points into the WinState object, which must outlive the routine.
  if (advance) *advance = true;
  machine->Enter<LoadLevelState, std::string>(LevelSceneName);
}
}  // namespace

// ---- LoadLevelState ----------------------------------------------------------------------------

LoadLevelState::LoadLevelState(GameStateMachine* stateMachine, SceneLoader* sceneLoader, LoadingCurtain* loadingCurtain,
                               ILevelFactory* levelFactory, IGameVariables* gameVariables, GameSettings* gameSettings,
                               ISaveLoadService* saveLoadService)
    : _gameStateMachine(stateMachine),
      _sceneLoader(sceneLoader),
      _loadingCurtain(loadingCurtain),
      _levelFactory(levelFactory),
      _gameVariables(gameVariables),
      _gameSettings(gameSettings) {
  _gameSettings->Construct(saveLoadService);
}

void LoadLevelState::Enter(std::string sceneName) {
  // Load replaces the squad numbers in memory with the stored ones, so squads bought earlier must
  // have been saved by now; the exits of the win and lose states do that.
  _gameSettings->Load();
  _gameVariables->LoadAll();
  Open(_loadingCurtain);
  _sceneLoader->LoadScene(sceneName, false, [this] { OnLoaded(); });
}

// The level is built before the switch because GameReadyState announces it as loaded while it is
// being entered.
void LoadLevelState::OnLoaded() {
  _levelFactory->CreateLevel(_gameVariables->LevelNumber(), nullptr);
  _gameStateMachine->Enter<GameReadyState>();
}

// Writes back what Load settled on: a stored squad size of 12 is clamped to 10, and 10 then
// replaces it in the store.
void LoadLevelState::Exit() { _gameSettings->Save(); }

// ---- GameReadyState ----------------------------------------------------------------------------

GameReadyState::GameReadyState(GameStateMachine* stateMachine, IUiFactory* uiFactory,
                               ITemporaryLevelVariables* temporaryLevelVariables, IEventBus* eventBus,
                               LoadingCurtain* loadingCurtain, ICoroutineRunner* coroutineRunner)
    : _uiFactory(uiFactory),
      _gameStateMachine(stateMachine),
      _temporaryLevelVariables(temporaryLevelVariables),
      _eventBus(eventBus),
      _loadingCurtain(loadingCurtain),
      _coroutineRunner(coroutineRunner) {}

void GameReadyState::Enter() {
  _starting = false;
  Open(_loadingCurtain);
  // Cleared when the next level is ready and not when the last one ends, because WinState still
  // reads the coin count after play.
  _temporaryLevelVariables->ClearData();
  _startPopup.Reset(_uiFactory->GetStartPopup());
  _upgradePopup.Reset(_uiFactory->GetUpgradePopup());
  Open(_startPopup);
  if (_startPopup) _startPopup->StartButtonClickEvent.Subscribe<&GameReadyState::OnStartButtonClickEvent>(this);
  if (_upgradePopup) _upgradePopup->StartButtonClickEvent.Subscribe<&GameReadyState::OnStartButtonClickEvent>(this);
  _eventBus->BroadcastLevelLoaded();
  _coroutineRunner->StartCoroutine(CloseCurtain());
}

// Runs beside the start screen. A start click takes 0.5 + 0.1 s to reach GameplayState, so even
// after an immediate click the curtain closes at 0.5 s, before play begins.
Routine GameReadyState::CloseCurtain() {
  co_await Seconds(0.5);
  Close(_loadingCurtain);
}

void GameReadyState::OnStartButtonClickEvent() {
  if (_starting) return;
  _starting = true;
  _coroutineRunner->StartCoroutine(StartGame());
}

Routine GameReadyState::StartGame() {
  co_await Seconds(0.5);
  Close(_startPopup);
  if (_upgradePopup && _upgradePopup->IsOpen()) _upgradePopup->ClosePopup();
  co_await Seconds(0.1);
  _gameStateMachine->Enter<GameplayState>();
}

void GameReadyState::SaveOnQuit() {
  // This state is not given the game variables, so it takes them from the container. The level
  // number stays as it is, since the level has not been played.
  if (auto* gameVariables = AllServices::Container().Single<IGameVariables>()) SaveProgressAtLevelEnd(gameVariables);
}

void GameReadyState::Exit() {
  if (_startPopup) _startPopup->StartButtonClickEvent.Unsubscribe<&GameReadyState::OnStartButtonClickEvent>(this);
  if (_upgradePopup) _upgradePopup->StartButtonClickEvent.Unsubscribe<&GameReadyState::OnStartButtonClickEvent>(this);
}

// ---- GameplayState -----------------------------------------------------------------------------

GameplayState::GameplayState(GameStateMachine* stateMachine, IEventBus* eventBus, IUiFactory* uiFactory,
                             ITemporaryLevelVariables* temporaryLevelVariables, ICoroutineRunner* coroutineRunner)
    : _gameStateMachine(stateMachine),
      _eventBus(eventBus),
      _uiFactory(uiFactory),
      _temporaryLevelVariables(temporaryLevelVariables),
      _coroutineRunner(coroutineRunner) {}

void GameplayState::Enter() {
  platform::LogInfo("GamePlay state");
  _finished = false;
  _temporaryLevelVariables->SetIsWin(false);
  _overlayPopup.Reset(_uiFactory->GetOverlayPopup());
  if (_overlayPopup) {
    _overlayPopup->LoadGroup();
    _overlayPopup->OpenPopup();
  }
  _eventBus->BroadcastGamePlayStart();
  _eventBus->PlayerWinEvent().Subscribe<&GameplayState::OnPlayerWinEvent>(this);
  _eventBus->PlayerLoseEvent().Subscribe<&GameplayState::OnPlayerLoseEvent>(this);
}

void GameplayState::OnPlayerWinEvent() { Finish(true); }
void GameplayState::OnPlayerLoseEvent() { Finish(false); }

void GameplayState::Finish(bool isWin) {
  // Wins and losses share this flag, because the subscriptions last until Exit, 0.7 s later: a
  // loss reported 0.3 s after a win changes nothing.
  if (_finished) return;
  _finished = true;
  _eventBus->BroadcastLevelFinished();
  _coroutineRunner->StartCoroutine(ToResult(isWin));
}

Routine GameplayState::ToResult(bool isWin) {
  co_await Seconds(0.7);
  if (isWin)
    ToWinState();
  else
    ToLoseState();
}

void GameplayState::ToWinState() {
  _temporaryLevelVariables->SetIsWin(true);
  _gameStateMachine->Enter<WinState>();
}

void GameplayState::ToLoseState() {
  _temporaryLevelVariables->SetIsWin(false);
  _gameStateMachine->Enter<LoseState>();
}

void GameplayState::Exit() {
  Close(_overlayPopup);
  _eventBus->PlayerWinEvent().Unsubscribe<&GameplayState::OnPlayerWinEvent>(this);
  _eventBus->PlayerLoseEvent().Unsubscribe<&GameplayState::OnPlayerLoseEvent>(this);
}

// ---- WinState ----------------------------------------------------------------------------------

WinState::WinState(GameStateMachine* stateMachine, IUiFactory* uiFactory, IGameVariables* gameVariables,
                   LoadingCurtain* loadingCurtain, ICoroutineRunner* coroutineRunner,
                   ITemporaryLevelVariables* temporaryLevelVariables)
    : _gameStateMachine(stateMachine),
      _uiFactory(uiFactory),
      _gameVariables(gameVariables),
      _loadingCurtain(loadingCurtain),
      _coroutineRunner(coroutineRunner),
      _temporaryLevelVariables(temporaryLevelVariables) {}

void WinState::Enter() {
  _leaving = false;
  _advanceOnExit = false;
  _savedOnQuit = false;
  // The bonus goes into the level's count first, so the next line pays both together: 120 coins
  // collected become 620, and 620 are added to the lasting total.
  _temporaryLevelVariables->AddCoins(WinBonus);
  _gameVariables->AddCoins(_temporaryLevelVariables->CoinsCount().Value());
  _gameVariables->AddCards(CardVeteran(platform::Rng().Range(2, 5)));
  // The rewards are given at once and only the popup waits, so quitting within this second still
  // stores them. The handle is kept for Exit to cancel.
  _popupTimer = platform::rx::Timer(1.0, [this] { OpenWinPopup(); });
}

void WinState::OpenWinPopup() {
  _popup.Reset(_uiFactory->GetWinPopup());
  if (!_popup) return;
  _popup->OpenPopup();
  _popup->NextLevelEvent.Subscribe<&WinState::Popup_OnNextLevelEvent>(this);
}

void WinState::Popup_OnNextLevelEvent() {
  if (_leaving) return;
  _leaving = true;
  _coroutineRunner->StartCoroutine(LeaveLevel(_gameStateMachine, _loadingCurtain, &_advanceOnExit));
}

// Closing the game counts as going on to the next level, even if the button was not clicked: after
// a win at level 4 the store holds 5. The flag then keeps a following Exit from raising it to 6.
void WinState::SaveOnQuit() {
  if (_savedOnQuit) return;
  _savedOnQuit = true;
  SaveProgressAtLevelEnd(_gameVariables, true);
}

void WinState::Exit() {
  // Cancelled first, so the popup cannot open after the state has been left.
  _popupTimer.Dispose();
  if (!_savedOnQuit) SaveProgressAtLevelEnd(_gameVariables, _advanceOnExit);
  _advanceOnExit = false;
  if (_popup) {
    _popup->ClosePopup();
    _popup->NextLevelEvent.Unsubscribe<&WinState::Popup_OnNextLevelEvent>(this);
  }
  // Emptied so that a later win, left before its timer fires, does not act on this win's popup.
  _popup.Reset();
}

// ---- LoseState ---------------------------------------------------------------------------------

LoseState::LoseState(GameStateMachine* stateMachine, IUiFactory* uiFactory, LoadingCurtain* loadingCurtain,
                     ICoroutineRunner* coroutineRunner, IGameVariables* gameVariables)
    : _gameStateMachine(stateMachine),
      _uiFactory(uiFactory),
      _loadingCurtain(loadingCurtain),
      _coroutineRunner(coroutineRunner),
      _gameVariables(gameVariables) {}

void LoseState::Enter() {
  _leaving = false;
  _popup.Reset(_uiFactory->GetLosePopup());
  if (!_popup) return;
  _popup->RetryLevelEvent.Subscribe<&LoseState::Popup_OnRetryLevelEvent>(this);
  _popup->OpenPopup();
}

void LoseState::Popup_OnRetryLevelEvent() {
  if (_leaving) return;
  _leaving = true;
  _coroutineRunner->StartCoroutine(LeaveLevel(_gameStateMachine, _loadingCurtain, nullptr));
}

// Needs no once-only flag like WinState's: nothing advances here, so an Exit after it writes the
// same progress again.
void LoseState::SaveOnQuit() { SaveProgressAtLevelEnd(_gameVariables); }

void LoseState::Exit() {
  SaveProgressAtLevelEnd(_gameVariables);
  if (_popup) {
    _popup->RetryLevelEvent.Unsubscribe<&LoseState::Popup_OnRetryLevelEvent>(this);
    _popup->ClosePopup();
  }
}

// GameSettings::Save saves after each of its four numbers; the batch lives to the end of the
// function and so gathers these and SaveAll into one commit. The level number is raised before
// SaveAll so that the new value is the one written.
void SaveProgressAtLevelEnd(IGameVariables* gameVariables, bool advanceLevel) {
  // Rewards, purchases, item flags, squad numbers and the level number reach the device together: a
  // crash at any instant leaves the progress from before this level end or from after it.
  platform::PrefStore::Batch oneCommit;
  if (advanceLevel) gameVariables->IterateLevelNumber();
  gameVariables->SaveAll();
  // The squad numbers, so that squads bought on the upgrade screen survive the next level load.
  if (auto* settings = AllServices::Container().Single<GameSettings>()) settings->Save();
}

void SaveProgressOnQuit() {
  GameStateMachine* machine = GameStateMachine::Current();
  if (!machine) return;
  // A state takes part by implementing IQuitSavingState. For LoadLevelState and GameplayState the
  // cast gives null and nothing is written, as it does when no state is active.
  if (auto* state = dynamic_cast<IQuitSavingState*>(machine->ActiveState())) state->SaveOnQuit();
}

}  // namespace game
