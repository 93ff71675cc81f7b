/*
 * Carries out the open and close protocol that the screens share: change the flag, call the
 * derived class's hook, then tell each listed animation to play. Awake prepares this by hiding the
 * body and wiring the buttons. A repeated open or close returns at once because the flag is tested
 * first.
 */
#include "ui/popup.h"

#include "platform/core/log.h"
#include "platform/core/types.h"

namespace game {

void PopupAnimation::Fields(platform::FieldTable& t) {
  t.Add("_openAnimation", &PopupAnimation::_openAnimation)
      .Add("_closeAnimation", &PopupAnimation::_closeAnimation)
      .Add("_animation", &PopupAnimation::_animation);
}

void PopupAnimation::OnAttach() {
  if (!_animation) _animation.Reset(gameObject()->GetComponent<platform::Animation>());
  // A component that already holds clips is left as it is; both clips are added only to an empty
  // one.
  if (!_animation || _animation->GetClipCount() > 0) return;
  if (_openAnimation) _animation->AddClip(_openAnimation);
  if (_closeAnimation) _animation->AddClip(_closeAnimation);
}

void PopupAnimation::Play(const std::string& animationName) {
  if (_animation) _animation->Play(animationName);
}

void PopupAnimation::SetOpenFlag(bool flag) {
  const platform::ClipHandle& clip = flag ? _openAnimation : _closeAnimation;
  // Playback goes by clip name, so the animation component has to hold a clip of that name. An
  // unset clip plays nothing.
  if (clip) Play(clip->clipName());
}

void Popup::Fields(platform::FieldTable& t) {
  t.Add("_body", &Popup::_body)
      .Add("_popupAnimations", &Popup::_popupAnimations)
      .Add("_closePopupButton", &Popup::_closePopupButton)
      .Add("_secondClosePopupButton", &Popup::_secondClosePopupButton);
}

void Popup::Awake() {
  _isOpen = false;
  if (_body) _body->SetActive(false);
  for (auto* button : {&_closePopupButton, &_secondClosePopupButton})
    if (*button) (*button)->OnClick([this] { OnClosePopupButtonClick(); }).AddTo(this);
  if (_popupAnimations.empty()) platform::LogWarning("Animation list is empty!");
  // Called last, so a derived class starts with the popup closed and its buttons wired.
  OnInitialization();
}

void Popup::OpenPopup() {
  if (_isOpen) return;
  _isOpen = true;
  gameObject()->SetActive(true);
  if (!gameObject()->activeInHierarchy()) return;
  OnOpenPopup();
  PlayAnimation(true);
}

void Popup::ClosePopup() {
  if (!_isOpen) return;
  // The flag falls even when the object is inactive and the hook and clips are skipped; otherwise
  // the next OpenPopup would do nothing.
  _isOpen = false;
  if (!gameObject()->activeInHierarchy()) return;
  OnClosePopup();
  PlayAnimation(false);
}

void Popup::PlayAnimation(bool isOpen) {
  for (auto& a : _popupAnimations)
    if (a) a->SetOpenFlag(isOpen);
}

CONVOY_COMPONENT(PopupAnimation);
CONVOY_COMPONENT(LoadingCurtain);

}  // namespace game
