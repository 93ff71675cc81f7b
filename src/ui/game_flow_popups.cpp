/*
 * Turns button clicks on the level loop's screens into events that other code subscribes to, and
 * switches between the start and upgrade screens. The popups decide nothing about levels
 * themselves. The win and lose popups lock their button on a click and unlock it in OnOpenPopup,
 * while the two switch components take their destination popup from the UI factory once, in Start,
 * and reuse it for each click.
 */
#include "ui/game_flow_popups.h"

#include "framework/events/event_bus.h"
#include "platform/core/log.h"
#include "platform/core/types.h"
#include "ui/ui_factory.h"

namespace game {

// Fields is static, so nothing chains it automatically: each popup calls Popup::Fields itself to
// keep the inherited fields in the table.
void StartPopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_startButton", &StartPopup::_startButton);
}

void StartPopup::OnInitialization() {
  // This is the method inherited from Popup, not the OpenPopup component class further down.
  OpenPopup();
  if (_startButton) _startButton->OnClick([this] { OnStartButtonClick(); }).AddTo(this);
  _eventBus = AllServices::Container().Single<IEventBus>();
  if (_eventBus) _eventBus->GamePlayStartEvent().Subscribe<&StartPopup::OnGamePlayStart>(this);
}

// Undoes the Subscribe made in OnInitialization, which is not tied to the popup by AddTo as the
// click handler is.
void StartPopup::OnDestroy() {
  if (_eventBus) _eventBus->GamePlayStartEvent().Unsubscribe<&StartPopup::OnGamePlayStart>(this);
}

void StartPopup::OnGamePlayStart() { platform::LogInfo("Game play start"); }

void UpgradePopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_buttonGo", &UpgradePopup::_buttonGo);
}

// The go button is not locked after a click, so subscribers can receive the event repeatedly.
void UpgradePopup::Start() {
  if (_buttonGo) _buttonGo->OnClick([this] { StartButtonClickEvent.Invoke(); }).AddTo(this);
}

void WinPopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_nextButton", &WinPopup::_nextButton);
}

void WinPopup::OnInitialization() {
  if (_nextButton) _nextButton->OnClick([this] { OnNextButtonClick(); }).AddTo(this);
}

void WinPopup::OnOpenPopup() {
  if (_nextButton) _nextButton->interactable = true;
}

void WinPopup::OnNextButtonClick() {
  // Locked before the event is raised: if a subscriber reopens the popup during the call,
  // OnOpenPopup's unlock is the last write and the button stays usable.
  if (_nextButton) _nextButton->interactable = false;
  NextLevelEvent.Invoke();
}

void LosePopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_retryButton", &LosePopup::_retryButton);
}

void LosePopup::OnInitialization() {
  if (_retryButton) _retryButton->OnClick([this] { OnRetryButton(); }).AddTo(this);
}

void LosePopup::OnOpenPopup() {
  if (_retryButton) _retryButton->interactable = true;
}

// Same order as in WinPopup::OnNextButtonClick, for the same reason.
void LosePopup::OnRetryButton() {
  if (_retryButton) _retryButton->interactable = false;
  RetryLevelEvent.Invoke();
}

void OpenPopup::Fields(platform::FieldTable& t) {
  t.Add("_openButton", &OpenPopup::_openButton).Add("_popup", &OpenPopup::_popup).Add("_animation", &OpenPopup::_animation);
}

void OpenPopup::Start() {
  _uiFactory = AllServices::Container().Single<IUiFactory>();
  if (_uiFactory) _upgradePopup.Reset(_uiFactory->GetUpgradePopup());
  if (_openButton) _openButton->OnClick([this] { Open(); }).AddTo(this);
}

void OpenPopup::Open() {
  if (_animation) _animation->Play();
  if (_popup) _popup->ClosePopup();
  if (_upgradePopup) _upgradePopup->OpenPopup();
}

void OpenPopup2::Fields(platform::FieldTable& t) {
  t.Add("_openButton", &OpenPopup2::_openButton).Add("_popup", &OpenPopup2::_popup);
}

void OpenPopup2::Start() {
  _uiFactory = AllServices::Container().Single<IUiFactory>();
  if (_uiFactory) _startupPopup.Reset(_uiFactory->GetStartPopup());
  if (_openButton) _openButton->OnClick([this] { Open(); }).AddTo(this);
}

void OpenPopup2::Open() {
  if (_popup) _popup->ClosePopup();
  if (_startupPopup) _startupPopup->OpenPopup();
}

CONVOY_COMPONENT(StartPopup);
CONVOY_COMPONENT(UpgradePopup);
CONVOY_COMPONENT(WinPopup);
CONVOY_COMPONENT(LosePopup);
CONVOY_COMPONENT(OpenPopup);
CONVOY_COMPONENT(OpenPopup2);

}  // namespace game
