#include "ui/game_flow_popups.h"

#include "framework/events/event_bus.h"
#include "platform/core/log.h"
#include "platform/core/types.h"

namespace game {

void StartPopup::OnInitialization() {
  OpenPopup();
  _eventBus = AllServices::Container().Single<IEventBus>();
  if (_eventBus) _eventBus->GamePlayStartEvent().Subscribe<&StartPopup::OnGamePlayStart>(this);
}

void StartPopup::OnDestroy() {
  if (_eventBus) _eventBus->GamePlayStartEvent().Unsubscribe<&StartPopup::OnGamePlayStart>(this);
}

void StartPopup::OnGamePlayStart() { platform::LogInfo("Game play start"); }

void WinPopup::OnInitialization() {}
void WinPopup::OnOpenPopup() {}
void WinPopup::OnNextButtonClick() { NextLevelEvent.Invoke(); }

void LosePopup::OnInitialization() {}
void LosePopup::OnOpenPopup() {}
void LosePopup::OnRetryButton() { RetryLevelEvent.Invoke(); }

CONVOY_COMPONENT(StartPopup);
CONVOY_COMPONENT(UpgradePopup);
CONVOY_COMPONENT(WinPopup);
CONVOY_COMPONENT(LosePopup);

}  // namespace game
