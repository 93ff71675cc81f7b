// What a navigation mesh build can take: the cell sizes, tile size and agent sizes of a surface over
// the box of the colliders it builds on must give a grid that fits in memory. Checked before a build
// (which refuses with the same message) and by the level checks, without building anything.
#pragma once

#include <string>

#include "platform/core/math.h"

namespace platform {

struct NavMeshSizes {
  float cell_size = 0.25f, cell_height = 0.1f;
  int tile_size = 64;
  float agent_radius = 0.5f, agent_height = 2.f;
  Vec3 min{0}, max{0};  // the colliders' box, world space
};

// Most cells of the whole grid (a 2 x 2 km level at 0.25 m cells) and of one tile with its border.
inline constexpr double kMaxNavCells = 1 << 26;
inline constexpr double kMaxNavTileCells = 1 << 22;
// Detour ids hold at most this many tiles here; larger levels get larger tiles.
inline constexpr int kMaxNavTiles = 1 << 14;
// Recast stores heights in 13 bits.
inline constexpr double kMaxNavHeightCells = 8191;

// Empty when a build with these sizes fits; else what is wrong, naming the fields to change.
std::string NavMeshSizeProblem(const NavMeshSizes& s);

}  // namespace platform
