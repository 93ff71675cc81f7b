#include "ui/popup.h"

#include "platform/core/log.h"
#include "platform/core/types.h"

namespace game {

void Popup::Fields(platform::FieldTable& t) {
  t.Add("_body", &Popup::_body).Add("_popupAnimations", &Popup::_popupAnimations);
}

void Popup::Awake() {
  _isOpen = false;
  if (_body) _body->SetActive(false);
  if (_popupAnimations.empty()) platform::LogWarning("Animation list is empty!");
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
  _isOpen = false;
  if (!gameObject()->activeInHierarchy()) return;
  OnClosePopup();
  PlayAnimation(false);
}

void Popup::PlayAnimation(bool isOpen) {
  for (auto& a : _popupAnimations)
    if (a) a->SetOpenFlag(isOpen);
}

CONVOY_COMPONENT(LoadingCurtain);

}  // namespace game
