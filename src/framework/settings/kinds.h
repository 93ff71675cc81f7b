// The kinds of deployable items and bullets. Stored and sent as their integer values; the first three
// travel as payloads of the action bar's orders.
#pragma once

#include "platform/core/fields.h"

namespace game {

enum class SupportType { Newbie = 0, Veteran = 1, Swat = 2, Healer = 3, Miner = 4, Tank = 5 };
enum class SkillsType { Snipe = 0, Grenade = 1, SZO = 2 };
enum class UltimateType { Tank = 0 };
enum class BulletType { Simple = 0, Ballistic = 1, Grenade = 2, Rocket = 3, RocketTank = 4 };

}  // namespace game

CONVOY_ENUM_NAMES(game::SupportType, "Newbie", "Veteran", "Swat", "Healer", "Miner", "Tank");
CONVOY_ENUM_NAMES(game::SkillsType, "Snipe", "Grenade", "SZO");
CONVOY_ENUM_NAMES(game::UltimateType, "Tank");
CONVOY_ENUM_NAMES(game::BulletType, "Simple", "Ballistic", "Grenade", "Rocket", "RocketTank");
