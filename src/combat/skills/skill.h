// Base of the skills the player buys from the action bar. The convoy service places the skill's
// template at the truck's next spawn point, turns it along the truck and calls Construct(); from then
// on the skill runs by itself and destroys its own object when it is done.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace game {

class Skill : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t) { t.Add("damage", &Skill::damage); }
  // Starts the placed skill.
  virtual void Construct() = 0;

 protected:
  // Damage of every bullet the skill fires.
  int damage = 0;
};

}  // namespace game
