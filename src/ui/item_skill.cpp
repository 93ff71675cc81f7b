/*
 * Fills in an action-bar button and runs its cooldown. Construct sets the pictures and cost and,
 * for a nonzero duration, calls Ultimate, which hooks up the click handler and the per-frame
 * Filling. Those two meet in _canSend: a click clears it, and Filling sets it again once tmpTime
 * reaches _duration.
 */
#include "ui/item_skill.h"

#include <algorithm>
#include <string>

#include "framework/services/later_services.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/reactive/streams.h"

namespace game {

void ItemSkill::Fields(platform::FieldTable& t) {
  ButtonAnimationBase::Fields(t);
  t.Add("_background", &ItemSkill::_background)
      .Add("_foreground", &ItemSkill::_foreground)
      .Add("_energyField", &ItemSkill::_energyField)
      .Add("_countSquadsField", &ItemSkill::_countSquadsField)
      .Add("_energyImage", &ItemSkill::_energyImage)
      .Add("_duration", &ItemSkill::_duration);
}

void ItemSkill::Construct(platform::Sprite* foreground, platform::Sprite* background, float duration, int energyCount) {
  if (_foreground) _foreground->sprite = foreground;
  if (_background) _background->sprite = background;
  _duration = duration;
  if (energyCount < 1) {
    if (_energyField) _energyField->SetEnabled(false);
    if (_energyImage) _energyImage->SetEnabled(false);
  } else if (_energyField) {
    _energyField->text = std::to_string(energyCount);
  }
  // The native size is taken from the sprite, so this has to follow the assignments above.
  if (_foreground) _foreground->SetNativeSize();
  if (_background) _background->SetNativeSize();
  if (duration != 0) Ultimate();
}

void ItemSkill::Ultimate() {
  _playerService = AllServices::Container().Single<IPlayerService>();
  // Without a button nothing is subscribed, so Filling never runs and CanSend stays false.
  if (!button) return;
  // Subscribed before the bar's own click handler, so every click restarts the cooldown first,
  // whether or not the bar then sends anything.
  button->OnClick([this] { _canSend = false; }).AddTo(this);
  button->SetEnabled(false);
  if (_background) _background->SetFillAmount(min);
  platform::rx::EveryUpdate([this] { Filling(); }).AddTo(this);
}

void ItemSkill::Filling() {
  if (_canSend) return;
  // Asked only while cooling, so an item that is already ready stays ready when a tank appears.
  if (_playerService && _playerService->CountTanks() >= 1) return;
  if (button->enabled()) button->SetEnabled(false);
  tmpTime += platform::Time::deltaTime();
  // With a duration of 8, 2 seconds elapsed fill 0.25; the clamp holds the last frame's overshoot
  // at 1.
  if (_background) _background->SetFillAmount(std::clamp(tmpTime / _duration, min, max));
  if (tmpTime >= _duration) {
    _canSend = true;
    // Any overshoot is dropped, so the next cooldown starts from zero.
    tmpTime = 0;
    button->SetEnabled(true);
  }
}

CONVOY_COMPONENT(ItemSkill);

}  // namespace game
