#include "ui/move_icon.h"

#include <algorithm>

#include "framework/services/all_services.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "ui/overlay_popup.h"
#include "ui/ui_factory.h"

namespace game {

using platform::NextFrame;
using platform::Ref;
using platform::Time;

void MoveIcon::Fields(platform::FieldTable& t) {
  t.Add("_duration", &MoveIcon::_duration)
      .Add("_waitTime", &MoveIcon::_waitTime)
      .Add("_animation", &MoveIcon::_animation)
      .Add("_hide", &MoveIcon::_hide);
}

void MoveIcon::OnEnable() {
  if (!_isInitialized) Initialize();
}

void MoveIcon::Initialize() {
  _isInitialized = true;
  IUiFactory* factory = AllServices::Container().Single<IUiFactory>();
  _overlayPopup.Reset(factory ? factory->GetOverlayPopup() : nullptr);
  if (_overlayPopup) _target.Reset(_overlayPopup->CounterCash());
}

void MoveIcon::SetPositionAndStartMove(const platform::Vec3& position) {
  // The icons outlive every level scene, and its camera with it.
  if (!_camera) _camera.Reset(platform::Camera::main());
  transform()->SetPosition(_camera ? _camera->WorldToScreenPoint(position) : position);
  gameObject()->SetActive(true);
  _running = true;
  platform::StartRoutine(Run(Ref<MoveIcon>(this)));
}

void MoveIcon::CallOnStopped() {
  _running = false;
  OnStopped.Invoke(this);
}

// Wait, fly, hide, wait; each step checks that the icon still exists. The run is stepped by the frame
// loop, never inside the start call, so even an icon with no waits and no flight is still running
// when its caller gets it back.
platform::Routine MoveIcon::Run(Ref<MoveIcon> icon) {
  co_await NextFrame{};
  for (float t = 0; icon && t < icon->_waitTime; t += Time::deltaTime()) co_await NextFrame{};
  if (!icon) co_return;

  const platform::Vec3 start = icon->transform()->Position();
  const platform::Vec3 end = icon->_target ? icon->_target->Position() : start;
  for (float t = 0;; t += Time::deltaTime()) {
    if (!icon) co_return;
    if (t >= icon->_duration) {
      if (icon->_animation && !icon->_hide.empty()) icon->_animation->Play(icon->_hide);
      break;
    }
    icon->transform()->SetPosition(start + (end - start) * std::clamp(t / icon->_duration, 0.f, 1.f));
    co_await NextFrame{};
  }

  for (float t = 0; icon && t < icon->_waitTime; t += Time::deltaTime()) co_await NextFrame{};
  if (icon) icon->CallOnStopped();
}

CONVOY_COMPONENT(MoveIcon);

}  // namespace game
