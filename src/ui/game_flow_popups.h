// The popups that carry the clicks of the level loop: the start screen and the upgrade screen before
// a level, the win and lose screens after it, and the two switches between start and upgrade screen.
#pragma once

#include "platform/animation/animation.h"
#include "platform/reactive/event.h"
#include "platform/ui/widgets.h"
#include "ui/popup.h"

namespace game {

class IEventBus;
class IUiFactory;

class StartPopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  // Every click of the start button.
  platform::Event<> StartButtonClickEvent;

  void OnDestroy() override;

 protected:
  void OnInitialization() override;

 private:
  void OnStartButtonClick() { StartButtonClickEvent.Invoke(); }
  void OnGamePlayStart();

  platform::Ref<platform::Button> _startButton;
  IEventBus* _eventBus = nullptr;
};

class UpgradePopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  // Every click of the go button.
  platform::Event<> StartButtonClickEvent;

  void Start() override;

 private:
  platform::Ref<platform::Button> _buttonGo;
};

class WinPopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  // A click of the next button while it is interactable: once per opening.
  platform::Event<> NextLevelEvent;

 protected:
  void OnInitialization() override;
  void OnOpenPopup() override;

 private:
  void OnNextButtonClick();

  platform::Ref<platform::Button> _nextButton;
};

class LosePopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);
  // A click of the retry button while it is interactable: once per opening.
  platform::Event<> RetryLevelEvent;
  // Raises RetryLevelEvent without touching the button.
  void BroadcastRetryLevel() { RetryLevelEvent.Invoke(); }

 protected:
  void OnInitialization() override;
  void OnOpenPopup() override;

 private:
  void OnRetryButton();

  platform::Ref<platform::Button> _retryButton;
};

// Closes its popup and opens the upgrade popup (with its switch clip).
class OpenPopup final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  // The factory is fetched when the component starts: it wakes while the factory is still being built.
  void Start() override;
  void Open();

 private:
  platform::Ref<platform::Button> _openButton;
  platform::Ref<Popup> _popup;
  platform::Ref<platform::Animation> _animation;
  IUiFactory* _uiFactory = nullptr;
  platform::Ref<UpgradePopup> _upgradePopup;
};

// Closes its popup and opens the start popup.
class OpenPopup2 final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void Start() override;
  void Open();

 private:
  platform::Ref<platform::Button> _openButton;
  platform::Ref<Popup> _popup;
  IUiFactory* _uiFactory = nullptr;
  platform::Ref<StartPopup> _startupPopup;
};

}  // namespace game
