// Every screen of the game is a popup: one open/close protocol, three overridable hooks, optional
// close buttons, and a list of animations told to play their open or close clip. A popup never hides
// itself by deactivating its object: its clips show and hide its body.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"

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
  bool _isOpen = false;
};

// The screen that covers a scene load; held by the bootstrap component and kept across scene loads.
class LoadingCurtain final : public Popup {};

}  // namespace game
