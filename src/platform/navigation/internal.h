// Private to the navigation piece: Detour objects behind the module.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <vector>

#include "platform/core/object.h"
#include "platform/navigation/navigation.h"

namespace platform {

// What a build takes in: world triangles (three corners each) and which of them may be walked on.
struct NavBuildInput {
  std::vector<float> verts;            // x, y, z per corner, three corners per triangle
  std::vector<unsigned char> walkable; // per triangle: 1 walkable by slope, 0 never (obstacle)
  float agent_radius = 0.5f, agent_height = 2.f, agent_climb = 0.4f, agent_slope = 45.f;
  float cell_size = 0.25f, cell_height = 0.1f;
  int tile_size = 64;
};

struct NavBuildResult {
  dtNavMesh* mesh = nullptr;  // owned by the caller (dtFreeNavMesh)
  int tiles = 0, polys = 0;
  std::string error;
};

// Builds a tiled navigation mesh on all cores.
NavBuildResult BuildNavMeshTiles(const NavBuildInput& in);

struct NavigationModule::Impl {
  ~Impl();

  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  dtCrowd* crowd = nullptr;
  int capacity = 0;
  uint32_t mesh_generation = 0;  // changes whenever the mesh does
  Ref<NavMeshSurface> owner;  // the surface whose mesh this is

  std::vector<NavMeshAgent*> agents;        // registered
  std::vector<NavMeshAgent*> by_index;      // crowd index -> agent
  size_t in_crowd = 0;                      // agents with a crowd index
  std::vector<Ref<NavMeshSurface>> pending; // surfaces waiting for their first build
  // Per crowd index: 1 while the agent rests and nothing has happened since that could wake it (a
  // move target, a walker running into it, its object moved), so that a step need not look at it.
  std::vector<uint8_t> asleep;
  std::vector<int> nudged;  // sleeping agents walkers ran into during a step
  double last_crowd_ms = 0;
  int last_walking = 0;
  unsigned step_count = 0;

  void DropMesh();
  void SetMesh(dtNavMesh* m, NavMeshSurface* surface);
  bool MakeCrowd(int capacity);
  void BuildPending();
  bool Join(NavMeshAgent* a);
  void Leave(NavMeshAgent* a);
  // Joins the agent if it should be on the mesh and is not; true when it is on.
  bool Ensure(NavMeshAgent* a);
  void Step(float dt);
  // The agent at crowd index `idx` is looked at again from the next step on.
  void Wake(size_t idx);
  void ForgetSleep(NavMeshAgent* a);
  // Nearest mesh point within the box of half size `ext` (x, y, z); false if none.
  bool Project(const Vec3& p, const Vec3& ext, Vec3& out, dtPolyRef* ref = nullptr) const;
  static float QueryRange(const NavMeshAgent* a);
  static dtCrowdAgentParams Params(NavMeshAgent* a);
  void ApplyParams(NavMeshAgent* a);
  void Request(NavMeshAgent* a);
};

}  // namespace platform
