// The Recast pipeline, one tile per task, tiles spread over the processor's cores.
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "platform/navigation/internal.h"
#include "platform/navigation/navmesh_limits.h"

namespace platform {

namespace {

// One tile's Detour buffer. Null data means there is no tile here. The struct has no destructor,
// so whoever holds it must pass data to dtFree or hand it to a mesh.
struct TileData {
  unsigned char* data = nullptr;
  int size = 0;
  int polys = 0;
};

// Frees Recast's intermediate structures of one tile however its build ends.
struct TileScratch {
  rcHeightfield* hf = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  // Recast's free functions accept null, so a build that returned early may leave the later
  // pointers unset.
  ~TileScratch() {
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// The level's box cut into tw by th square tiles, each tile_world metres wide and counted from
// bmin. BuildTile and the sorting of triangles must use the same one.
struct Grid {
  float bmin[3], bmax[3];
  int tw = 0, th = 0;
  float tile_world = 0;
};

// Takes one tile from triangles to Detour data. It writes only to its own locals and result, so
// several threads may run it on the same input. No triangles, nothing walkable and a failed Recast
// step all give the same empty result.
TileData BuildTile(const NavBuildInput& in, const Grid& g, int tx, int ty, const std::vector<int>& tris) {
  TileData out;
  if (tris.empty()) return out;
  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = in.cell_size;
  cfg.ch = in.cell_height;
  cfg.walkableSlopeAngle = in.agent_slope;
  // Metres become whole cells, rounded to the cautious side: headroom and radius up, climb down.
  // At the defaults, height 2 / 0.1 gives 20 cells and radius 0.5 / 0.25 gives 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(in.agent_height / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(in.agent_climb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(in.agent_radius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Areas are in cells, so they shrink with the cell size: at 0.25 m, 64 cells are 4 square metres
  // and 400 cells are 25.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.tileSize = in.tile_size;
  // Extra cells around the tile, so that erosion and regions near its edge see the neighbouring
  // ground. With a radius of 2 cells the border is 5, and a 64 cell tile is voxelised as 74 x 74.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  // The box is widened by the border on each side. With bmin at 0 and 16 m tiles, tile 1 spans
  // 14.75 to 33.25 m, which is 74 cells of 0.25 m. Height stays that of the whole level.
  cfg.bmin[0] = g.bmin[0] + tx * g.tile_world - cfg.borderSize * cfg.cs;
  cfg.bmin[1] = g.bmin[1];
  cfg.bmin[2] = g.bmin[2] + ty * g.tile_world - cfg.borderSize * cfg.cs;
  cfg.bmax[0] = g.bmin[0] + (tx + 1) * g.tile_world + cfg.borderSize * cfg.cs;
  cfg.bmax[1] = g.bmax[1];
  cfg.bmax[2] = g.bmin[2] + (ty + 1) * g.tile_world + cfg.borderSize * cfg.cs;

  // The tile's triangles, indexed into the shared corner list, with their areas.
  std::vector<int> idx;
  std::vector<unsigned char> areas;
  idx.reserve(tris.size() * 3);
  areas.reserve(tris.size());
  const float cos_slope = std::cos(in.agent_slope / 180.f * 3.14159265f);
  for (int t : tris) {
    const float* v = &in.verts[static_cast<size_t>(t) * 9];
    // Triangles that are too steep, have no surface or are not flagged walkable keep RC_NULL_AREA
    // but are still rasterised, so they block the space they fill.
    unsigned char area = RC_NULL_AREA;
    if (in.walkable[static_cast<size_t>(t)]) {
      const float e0[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
      const float e1[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
      const float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // Either winding: ground authored upside down is still ground.
      if (len > 0 && std::abs(n[1]) / len >= cos_slope) area = RC_WALKABLE_AREA;
    }
    // These index corners, not floats: triangle t owns corners 3t to 3t + 2, as no corners are
    // shared.
    idx.insert(idx.end(), {t * 3, t * 3 + 1, t * 3 + 2});
    areas.push_back(area);
  }

  TileScratch s;
  s.hf = rcAllocHeightfield();
  if (!s.hf || !rcCreateHeightfield(&ctx, *s.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return out;
  if (!rcRasterizeTriangles(&ctx, in.verts.data(), static_cast<int>(in.verts.size() / 3), idx.data(), areas.data(),
                            static_cast<int>(areas.size()), *s.hf, cfg.walkableClimb))
    return out;
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *s.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.hf);
  // Needs the solid spans above the floor, so it runs before the heightfield is compacted: a floor
  // with less than walkableHeight free cells over it stops being walkable.
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *s.hf);
  s.chf = rcAllocCompactHeightfield();
  if (!s.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.hf, *s.chf)) return out;
  // Not needed once compacted, so its memory goes back early. The pointer must be cleared or
  // TileScratch would free it a second time.
  rcFreeHeightField(s.hf);
  s.hf = nullptr;
  // Shrinks the walkable area by the agent's radius. This has to come before the distance field
  // and regions, which are computed from what is left.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *s.chf)) return out;
  if (!rcBuildDistanceField(&ctx, *s.chf)) return out;
  if (!rcBuildRegions(&ctx, *s.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return out;
  s.cset = rcAllocContourSet();
  if (!s.cset || !rcBuildContours(&ctx, *s.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *s.cset)) return out;
  if (s.cset->nconts == 0) return out;
  s.pmesh = rcAllocPolyMesh();
  if (!s.pmesh || !rcBuildPolyMesh(&ctx, *s.cset, cfg.maxVertsPerPoly, *s.pmesh)) return out;
  s.dmesh = rcAllocPolyMeshDetail();
  if (!s.dmesh || !rcBuildPolyMeshDetail(&ctx, *s.pmesh, *s.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *s.dmesh))
    return out;
  if (s.pmesh->npolys == 0) return out;
  // Detour's query filter passes a polygon only if it shares a flag bit with the filter, so a
  // polygon left at 0 could never be walked.
  for (int i = 0; i < s.pmesh->npolys; ++i) s.pmesh->flags[i] = s.pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

  dtNavMeshCreateParams p{};
  p.verts = s.pmesh->verts;
  p.vertCount = s.pmesh->nverts;
  p.polys = s.pmesh->polys;
  p.polyAreas = s.pmesh->areas;
  p.polyFlags = s.pmesh->flags;
  p.polyCount = s.pmesh->npolys;
  p.nvp = s.pmesh->nvp;
  p.detailMeshes = s.dmesh->meshes;
  p.detailVerts = s.dmesh->verts;
  p.detailVertsCount = s.dmesh->nverts;
  p.detailTris = s.dmesh->tris;
  p.detailTriCount = s.dmesh->ntris;
  // Detour takes these three in metres, unlike the cell counts in cfg.
  p.walkableHeight = in.agent_height;
  p.walkableRadius = in.agent_radius;
  p.walkableClimb = in.agent_climb;
  p.tileX = tx;
  p.tileY = ty;
  p.tileLayer = 0;
  // Recast already took the border off these bounds when it built the contours, so they are the
  // tile's own box and not cfg.bmin and cfg.bmax.
  rcVcopy(p.bmin, s.pmesh->bmin);
  rcVcopy(p.bmax, s.pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  if (!dtCreateNavMeshData(&p, &out.data, &out.size)) {
    out.data = nullptr;
    out.size = 0;
    return out;
  }
  out.polys = s.pmesh->npolys;
  return out;
}

// The smallest r with 2^r at least v: 169 gives 8, since 128 is too few and 256 is enough. Both 0
// and 1 give 0.
int Log2Ceil(unsigned v) {
  int r = 0;
  while ((1u << r) < v) ++r;
  return r;
}

}  // namespace

// Returns the first problem found as text for the user, or an empty string when the sizes can be
// built. Finite values are checked first because the later divisions and comparisons rely on them.
std::string NavMeshSizeProblem(const NavMeshSizes& s) {
  for (float v : {s.cell_size, s.cell_height, s.agent_radius, s.agent_height})
    if (!std::isfinite(v)) return "cellSize, cellHeight, agentRadius and agentHeight must be finite numbers";
  if (!(s.cell_size > 0) || !(s.cell_height > 0) || s.tile_size < 8)
    return "cellSize and cellHeight must be above 0 and tileSize at least 8";
  if (s.agent_radius < 0 || s.agent_height < 0) return "agentRadius and agentHeight must not be negative";
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(s.min[i]) || !std::isfinite(s.max[i]) || s.min[i] > s.max[i])
      return "the colliders to build on do not have a finite box";
  // In doubles: a huge box or a tiny cell overflows the int grid sizes Recast computes.
  const double w = (static_cast<double>(s.max.x) - s.min.x) / s.cell_size + 1;
  const double d = (static_cast<double>(s.max.z) - s.min.z) / s.cell_size + 1;
  const double h = (static_cast<double>(s.max.y) - s.min.y + s.agent_height) / s.cell_height;
  const double border = std::ceil(s.agent_radius / s.cell_size) + 3;
  if (w * d > kMaxNavCells)
    return "cellSize " + NumberText(s.cell_size) + " over a " + NumberText(s.max.x - s.min.x) + " x " + NumberText(s.max.z - s.min.z) +
           " m box makes " + NumberText(w * d) + " cells, more than " + NumberText(kMaxNavCells) +
           ": use larger cells or a smaller ground";
  if (h > kMaxNavHeightCells)
    return "cellHeight " + NumberText(s.cell_height) + " over " + NumberText(s.max.y - s.min.y) + " m of height makes " + NumberText(h) +
           " height steps, more than " + NumberText(kMaxNavHeightCells) + ": use a larger cellHeight or a lower level";
  double tile_cells = s.tile_size;  // grown as the build grows it, to stay within the tile ids
  while (std::ceil(w / tile_cells) * std::ceil(d / tile_cells) > kMaxNavTiles) tile_cells *= 2;
  // The border lies on both sides, as in BuildTile: 64 + 2 * 5 = 74, so 5476 cells per tile at the
  // defaults.
  const double tile = tile_cells + 2 * border;
  if (tile * tile > kMaxNavTileCells)
    return "tileSize " + std::to_string(s.tile_size) + " with agentRadius " + NumberText(s.agent_radius) + " at cellSize " +
           NumberText(s.cell_size) + " makes tiles of " + NumberText(tile * tile) + " cells, more than " + NumberText(kMaxNavTileCells);
  return {};
}

// Sorts triangles into tiles, builds the tiles in parallel, then adds them to one mesh on the
// calling thread. It returns once all workers have finished, with either a mesh or an error text.
// The mesh is not freed here on success.
NavBuildResult BuildNavMeshTiles(const NavBuildInput& in) {
  NavBuildResult res;
  // Nine floats per triangle: three corners of x, y and z.
  const size_t ntris = in.verts.size() / 9;
  if (ntris == 0) {
    res.error = "no colliders to build on";
    return res;
  }
  Grid g;
  rcCalcBounds(in.verts.data(), static_cast<int>(ntris * 3), g.bmin, g.bmax);
  const NavMeshSizes sizes{in.cell_size, in.cell_height, in.tile_size, in.agent_radius, in.agent_height,
                           Vec3(g.bmin[0], g.bmin[1], g.bmin[2]), Vec3(g.bmax[0], g.bmax[1], g.bmax[2])};
  if (std::string problem = NavMeshSizeProblem(sizes); !problem.empty()) {
    res.error = problem;
    return res;
  }
  // Must follow the size check, which adds the agent's height itself and would otherwise count it
  // twice.
  g.bmax[1] += in.agent_height;  // room above the highest floor
  int tile_size = in.tile_size;
  int gw = 0, gh = 0;
  rcCalcGridSize(g.bmin, g.bmax, in.cell_size, &gw, &gh);
  // Detour ids hold at most 2^14 tiles here; larger levels get larger tiles.
  while (((gw + tile_size - 1) / tile_size) * ((gh + tile_size - 1) / tile_size) > kMaxNavTiles) tile_size *= 2;
  // Rounded up so a partial tile still covers the far edge: 800 cells in tiles of 64 make 13, so a
  // 200 x 200 m level has 169 tiles.
  g.tw = (gw + tile_size - 1) / tile_size;
  g.th = (gh + tile_size - 1) / tile_size;
  g.tile_world = tile_size * in.cell_size;
  // BuildTile reads the tile size from its input and the tile's place from the grid, so the copy
  // must carry the enlarged size or the two would disagree.
  NavBuildInput tiled = in;
  tiled.tile_size = tile_size;

  // Triangles per tile (by their boxes, borders included).
  const float border = (std::ceil(in.agent_radius / in.cell_size) + 3) * in.cell_size;
  std::vector<std::vector<int>> per_tile(static_cast<size_t>(g.tw * g.th));
  for (size_t t = 0; t < ntris; ++t) {
    const float* v = &in.verts[t * 9];
    const float minx = std::min({v[0], v[3], v[6]}) - border, maxx = std::max({v[0], v[3], v[6]}) + border;
    const float minz = std::min({v[2], v[5], v[8]}) - border, maxz = std::max({v[2], v[5], v[8]}) + border;
    // The border pushes triangles at the level's edge outside the grid: -1.25 m floors to tile -1,
    // which is clamped to 0.
    const int x0 = std::clamp(static_cast<int>(std::floor((minx - g.bmin[0]) / g.tile_world)), 0, g.tw - 1);
    const int x1 = std::clamp(static_cast<int>(std::floor((maxx - g.bmin[0]) / g.tile_world)), 0, g.tw - 1);
    const int z0 = std::clamp(static_cast<int>(std::floor((minz - g.bmin[2]) / g.tile_world)), 0, g.th - 1);
    const int z1 = std::clamp(static_cast<int>(std::floor((maxz - g.bmin[2]) / g.tile_world)), 0, g.th - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) per_tile[static_cast<size_t>(z * g.tw + x)].push_back(static_cast<int>(t));
  }

  // Sized before the threads start and never resized while they run, so each worker can write its
  // own slots without a lock.
  std::vector<TileData> tiles(per_tile.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // Each fetch_add hands out an index once, so a thread that finishes early simply takes the
    // next tile. Index 30 with 13 tiles per row is tile x 4, y 2.
    for (size_t i = next.fetch_add(1); i < tiles.size(); i = next.fetch_add(1))
      tiles[i] = BuildTile(tiled, g, static_cast<int>(i) % g.tw, static_cast<int>(i) / g.tw, per_tile[i]);
  };
  // hardware_concurrency may return 0 when the count is unknown.
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const size_t nthreads = std::min<size_t>({static_cast<size_t>(hw), tiles.size(), 16});
  std::vector<std::thread> pool;
  for (size_t i = 1; i < nthreads; ++i) pool.emplace_back(worker);
  // The calling thread works too, which is why the pool starts one thread fewer. The joins must
  // come before tiles is read.
  worker();
  for (auto& t : pool) t.join();

  dtNavMesh* mesh = dtAllocNavMesh();
  dtNavMeshParams params{};
  rcVcopy(params.orig, g.bmin);
  params.tileWidth = g.tile_world;
  params.tileHeight = g.tile_world;
  // Tile and polygon numbers share 22 bits of Detour's 32-bit ids, leaving the 10 salt bits that
  // init insists on. 169 tiles take 8 bits, so up to 256 tiles of 16384 polygons; at 14 bits a
  // tile has room for 256.
  const int tile_bits = std::min(Log2Ceil(static_cast<unsigned>(g.tw * g.th)), 14);
  params.maxTiles = 1 << tile_bits;
  params.maxPolys = 1 << (22 - tile_bits);
  if (!mesh || dtStatusFailed(mesh->init(&params))) {
    dtFreeNavMesh(mesh);
    for (auto& t : tiles) dtFree(t.data);
    res.error = "could not set up the navigation mesh";
    return res;
  }
  for (auto& t : tiles) {
    if (!t.data) continue;
    // With DT_TILE_FREE_DATA the mesh owns the buffer, but only once addTile succeeds; after a
    // failure it is still ours to free. A rejected tile is left out and the rest are kept.
    if (dtStatusFailed(mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
      dtFree(t.data);
      continue;
    }
    ++res.tiles;
    res.polys += t.polys;
  }
  if (res.tiles == 0) {
    dtFreeNavMesh(mesh);
    res.error = "nothing walkable";
    return res;
  }
  res.mesh = mesh;
  return res;
}

}  // namespace platform
