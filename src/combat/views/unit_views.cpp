/*
 * Shows unit and mover state in the scene: HPViewer fills a health bar, and MineWeaponViewer
 * displays a weapon only while its mover stands still. Both open their watches in Start and tie
 * them to themselves with AddTo.
 */
#include "combat/views/unit_views.h"

#include "combat/units/unit_base.h"
#include "combat/units/unit_mover.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/reactive/observable.h"
#include "platform/render/camera.h"

namespace game {

void HPViewer::Fields(platform::FieldTable& t) {
  t.Add("_unit", &HPViewer::_unit).Add("_canvas", &HPViewer::_canvas).Add("_foreground", &HPViewer::_foreground);
}

void HPViewer::Start() {
  _camera.Reset(platform::Camera::main());
  if (_canvas) _canvas->SetWorldCamera(_camera.Get());
  if (!_unit) return;
  // Has to be read before the watch begins, because the watch reports the current hit points at
  // once and ChangeHPValue divides by this maximum.
  _maxHP = _unit->MaxHP();
  platform::rx::WatchValue<int>(_unit->HP(), [this](const int& hp) { ChangeHPValue(hp); }).AddTo(this);
  platform::rx::WatchValue<bool>(_unit->IsDie(), [this](const bool& dead) { SetVisible(dead); }).AddTo(this);
}

void HPViewer::ChangeHPValue(int hp) {
  // A unit authored without hit points would divide by zero: its bar stays empty.
  if (_foreground) _foreground->SetFillAmount(_maxHP > 0 ? static_cast<float>(hp) / static_cast<float>(_maxHP) : 0.f);
}

// The flag is the death state: true hides the bar, and false shows it again after a revival.
void HPViewer::SetVisible(bool flag) {
  if (_canvas) _canvas->SetEnabled(!flag);
}

void MineWeaponViewer::Fields(platform::FieldTable& t) {
  t.Add("_mover", &MineWeaponViewer::_mover).Add("_weapon", &MineWeaponViewer::_weapon);
}

void MineWeaponViewer::Start() {
  if (!_mover) return;
  platform::rx::WatchValue<float>(_mover->Speed(), [this](const float& speed) { SetActive(speed); }).AddTo(this);
}

void MineWeaponViewer::SetActive(float speed) {
  // These two checks skip values that change nothing. From a visible weapon, speed 2 hides it, a
  // following 3 returns early, and 0 shows it again.
  if (speed == 0 && _isVisible) return;
  if (speed > 0 && !_isVisible) return;
  _isVisible = speed <= 0;
  if (_weapon) _weapon->SetActive(_isVisible);
}

CONVOY_COMPONENT(HPViewer);
CONVOY_COMPONENT(MineWeaponViewer);

}  // namespace game
