// The in-level action bar. Here it is a screen only: LoadGroup() (which fills the bar with the
// selected items) and its item buttons come with the action bar work.
#pragma once

#include "ui/popup.h"

namespace game {

class OverlayPopup final : public Popup {
 public:
  static void Fields(platform::FieldTable& t);

  // Rebuilds the bar's item buttons from the current selection.
  void LoadGroup();
  // The coin counter, target of the flying coin and card icons.
  platform::Transform* CounterCash() const { return _counterCash ? _counterCash.Get() : transform(); }

 private:
  platform::Ref<platform::Transform> _counterCash;
};

// The tutorial finger's screen; its behaviour comes with the tutorial.
class TutorPopup final : public Popup {};

}  // namespace game
