// What makes a level template unplayable before anything of it is built: a track the truck cannot
// drive to its end (fewer than two points, or points off the level's ground) and navigation mesh
// settings that do not fit in memory over the level's colliders. Read from the template alone, so
// tools/validate-data and the level load refuse the same data with the same message.
#pragma once

#include <string>
#include <vector>

namespace platform {
class Template;
}

namespace game {

// Each problem as "file: /json/path: message"; empty when the level can be built and driven.
std::vector<std::string> LevelGeometryProblems(const platform::Template& level);

}  // namespace game
