#include "ui/overlay_popup.h"

#include "platform/core/types.h"

namespace game {

void OverlayPopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_counterCash", &OverlayPopup::_counterCash);
}

void OverlayPopup::LoadGroup() {}

CONVOY_COMPONENT(OverlayPopup);
CONVOY_COMPONENT(TutorPopup);

}  // namespace game
