// Stand-ins for the services that the combat and UI work builds. Each is registered in its
// service's slot by the bootstrap state and does the least that keeps the level loop whole; the work
// that builds a service replaces its placeholder there.
#pragma once

#include "framework/services/later_services.h"

namespace game {

class PlaceholderBulletFactory final : public IBulletFactory {};

}  // namespace game
