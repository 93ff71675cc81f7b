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
  // Per crowd index, where the agent stands in its rest (see Step); the one place that says so. The
  // crowd's own state of a resting agent follows it (invalid: the crowd leaves it out of its steps).
  // A sleeper's transform clears its byte to 0 when its position may change, which wakes it.
  enum Rest : uint8_t {
    kWoken = 0,  // resting until now, but something happened: the next step looks at it again
    kAwake,      // in the crowd's steps
    kResting,    // out of them, looked at every step (its object already wakes another sleeper)
    kAsleep,     // out of them and not looked at until woken
  };
  std::vector<uint8_t> rest;
  std::vector<dtCrowdAgent*> stepped;  // the crowd's agents as its last update listed them
  double last_crowd_ms = 0;
  int last_walking = 0;
  unsigned step_count = 0;

  void DropMesh();
  void SetMesh(dtNavMesh* m, NavMeshSurface* surface);
  bool MakeCrowd(int capacity);
  void BuildPending();
  // The mesh point under an object standing at `at`; false if none is near.
  bool Place(const NavMeshAgent* a, const Vec3& at, Vec3& on) const;
  bool Join(NavMeshAgent* a);
  // Adds the agent to the crowd at mesh point `on`.
  bool Enter(NavMeshAgent* a, const Vec3& on);
  void Leave(NavMeshAgent* a);
  // Joins the agent if it should be on the mesh and is not; true when it is on.
  bool Ensure(NavMeshAgent* a);
  void Step(float dt);
  bool Prepare(NavMeshAgent* a, size_t i);
  void LayToRest(NavMeshAgent* a, dtCrowdAgent& ag, uint8_t& state);
  void Steer(NavMeshAgent* a, dtCrowdAgent& ag, size_t i, bool resumed);
  void Settle(NavMeshAgent* a, size_t i, float dt);
  void WriteObject(NavMeshAgent* a, const dtCrowdAgent& ag, float dt);
  bool Touch(const dtCrowdAgent& ag, bool look_round);
  static bool SameNeighbours(const NavMeshAgent* a, const dtCrowdAgent& ag);
  static void KeepNeighbours(NavMeshAgent* a, const dtCrowdAgent& ag);
  // A resting agent at crowd index `idx` is looked at again from the next step on.
  void Wake(size_t idx);
  // Woken by something that may overlap it: it stands awake for a step, to see who it overlaps,
  // before it may rest again.
  void Nudge(size_t idx);
  // Before the agent loses its crowd index or the index its meaning, and as it wakes: its object no
  // longer wakes it.
  void Unwatch(NavMeshAgent* a);
  // Nearest mesh point within the box of half size `ext` (x, y, z); false if none.
  bool Project(const Vec3& p, const Vec3& ext, Vec3& out, dtPolyRef* ref = nullptr) const;
  static float QueryRange(const NavMeshAgent* a);
  static dtCrowdAgentParams Params(NavMeshAgent* a);
  void ApplyParams(NavMeshAgent* a);
  void Request(NavMeshAgent* a);
};

}  // namespace platform
