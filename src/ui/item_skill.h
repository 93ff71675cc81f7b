// The action bar's item buttons. ItemBase is the base of every item a GroupViewer holds (the bar's
// items here, the shop's cards elsewhere); ItemSkill is one bar button: its picture, its energy cost,
// and for an item with a duration the cooldown shown as the background's fill.
//
// A cooling item's button component is off (it takes no taps, and a script's `click` finds no button
// there); the cooldown stands still while a tank is out and the button keeps whatever state it had.
#pragma once

#include "platform/ui/widgets.h"
#include "ui/button_animation_base.h"

namespace game {

class IPlayerService;

class ItemBase : public ButtonAnimationBase {
 public:
  platform::Button* Button() const { return button.Get(); }
};

class ItemSkill final : public ItemBase {
 public:
  static void Fields(platform::FieldTable& t);

  // Shows the pictures and the cost (none below 1); a duration other than 0 wires the cooldown, which
  // starts at once.
  void Construct(platform::Sprite* foreground, platform::Sprite* background, float duration, int energyCount);

  // The cooldown has run out and the item is ready.
  bool CanSend() const { return _canSend; }
  float Elapsed() const { return tmpTime; }

 protected:
  void Initialize() override {}

 private:
  void Ultimate();
  void Filling();

  static constexpr float min = 0.f;
  static constexpr float max = 1.f;

  platform::Ref<platform::Image> _background;
  platform::Ref<platform::Image> _foreground;
  platform::Ref<platform::Text> _energyField;
  platform::Ref<platform::Text> _countSquadsField;
  platform::Ref<platform::Image> _energyImage;
  float _duration = 0;
  float tmpTime = 0;
  bool _canSend = false;
  IPlayerService* _playerService = nullptr;
};

}  // namespace game
