// The popups that carry the clicks of the level loop: the start screen and the upgrade screen before
// a level, the win and lose screens after it, and the two switches between start and upgrade screen.
#pragma once

#include "ui/popup.h"
#include "platform/reactive/event.h"

namespace game {

class IEventBus;

class StartPopup final : public Popup {
 public:
  // Every click of the start button.
  platform::Event<> StartButtonClickEvent;

  void OnDestroy() override;

 protected:
  void OnInitialization() override;

 private:
  void OnStartButtonClick() { StartButtonClickEvent.Invoke(); }
  void OnGamePlayStart();

  IEventBus* _eventBus = nullptr;
};

class UpgradePopup final : public Popup {
 public:
  // Every click of the go button.
  platform::Event<> StartButtonClickEvent;
};

class WinPopup final : public Popup {
 public:
  // A click of the next button while it is interactable: once per opening.
  platform::Event<> NextLevelEvent;

 protected:
  void OnInitialization() override;
  void OnOpenPopup() override;

 private:
  void OnNextButtonClick();
};

class LosePopup final : public Popup {
 public:
  // A click of the retry button while it is interactable: once per opening.
  platform::Event<> RetryLevelEvent;
  void BroadcastRetryLevel() { RetryLevelEvent.Invoke(); }

 protected:
  void OnInitialization() override;
  void OnOpenPopup() override;

 private:
  void OnRetryButton();
};

}  // namespace game
