// Every screen of the game is a popup: one open/close protocol, three overridable hooks, optional
// close buttons, and a list of animations told to play their open or close clip. A popup never hides
// itself by deactivating its object: its clips show and hide its body.
#pragma once

#include <string>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/ui/widgets.h"

namespace game {

class BasePopupAnimation : public platform::Component {
 public:
  void Awake() override { OnInitialization(); }
  virtual void Play(const std::string& /*animationName*/) {}
  virtual void Play(int /*animationKey*/) {}
  // true plays the open animation, false the close animation.
  virtual void SetOpenFlag(bool /*flag*/) {}

 protected:
  virtual void OnInitialization() {}
};

// Plays its open or close clip on a legacy animation component (its own object's when none is set;
// the two clips are added to it under their names when it holds none).
class PopupAnimation final : public BasePopupAnimation {
 public:
  static void Fields(platform::FieldTable& t);
  void OnAttach() override;
  void Play(const std::string& animationName) override;
  void SetOpenFlag(bool flag) override;

 protected:
  void OnInitialization() override {}

 private:
  platform::ClipHandle _openAnimation;
  platform::ClipHandle _closeAnimation;
  platform::Ref<platform::Animation> _animation;
};

class Popup : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void Awake() override;

  bool IsOpen() const { return _isOpen; }
  // Does nothing if already open. Activates the popup's object; the hook and the open clips run only
  // when the object is then active in the hierarchy.
  void OpenPopup();
  // Does nothing if already closed; deactivates nothing.
  void ClosePopup();

  platform::GameObject* Body() const { return _body.Get(); }

 protected:
  virtual void OnInitialization() {}
  virtual void OnOpenPopup() {}
  virtual void OnClosePopup() {}

 private:
  void PlayAnimation(bool isOpen);
  void OnClosePopupButtonClick() { ClosePopup(); }

  platform::Ref<platform::GameObject> _body;
  std::vector<platform::Ref<BasePopupAnimation>> _popupAnimations;
  platform::Ref<platform::Button> _closePopupButton;
  platform::Ref<platform::Button> _secondClosePopupButton;
  bool _isOpen = false;
};

// The screen that covers a scene load; held by the bootstrap component and kept across scene loads.
class LoadingCurtain final : public Popup {};

}  // namespace game
