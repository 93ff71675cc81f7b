#include "ui/skill_popups.h"

#include "platform/core/types.h"
#include "platform/reactive/streams.h"

namespace game {

void SnipeSkillPopup::Fields(platform::FieldTable& t) {
  Popup::Fields(t);
  t.Add("_speed", &SnipeSkillPopup::_speed).Add("_snipe", &SnipeSkillPopup::_snipe);
}

void SnipeSkillPopup::OnEnable() {
  _moveMouse = platform::rx::EveryUpdate([this] { Moving(); });
}

void SnipeSkillPopup::OnDisable() { _moveMouse.Dispose(); }

void SnipeSkillPopup::Moving() {}

CONVOY_COMPONENT(GrenadePopup);
CONVOY_COMPONENT(SnipeSkillPopup);

}  // namespace game
