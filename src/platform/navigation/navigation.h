// Navigation on Recast / Detour: a surface component that builds the navigation mesh from the level's
// static colliders, agents walked by DetourCrowd, and a few mesh queries.
//
// Building: Recast voxelises every static solid collider (one without a Rigidbody) on the surface's
// "layerMask" into square tiles of "tileSize" cells of "cellSize" metres; the ground becomes walkable where
// its slope and headroom allow, colliders on "obstacleLayers" never do and cut holes where they stand,
// and everything is shrunk by "agentRadius" so an agent's centre keeps that far from walls. Tiles are
// built on all processor cores. A surface with "buildOnLoad" builds itself the first time anything needs
// the mesh after it was instantiated (an agent's call, or the next frame at the latest); BuildNavMesh()
// builds again on demand. Build time: a 200 x 200 m level with 200 obstacles at the default 0.25 m cells
// (169 tiles) takes 30 to 60 ms on a current desktop (bench_navigation_build); a level-sized 20 x 200 m
// strip a few ms. Every build is logged as "Navigation mesh built: N tiles, P polygons in T ms".
//
// One mesh at a time: the last surface built provides it; destroying that surface drops the mesh and
// takes every agent off it.
//
// Agents: a NavMeshAgent is in the crowd while its object is active and it is enabled; joining (enable,
// or the mesh appearing) places it on the mesh at the nearest point to its object (a warp). Moving the
// object in code warps it too. Every call is safe while the agent is off the mesh (inactive object,
// disabled, no mesh): setters keep their values for later, SetDestination / Warp return false.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/layers.h"
#include "platform/core/math.h"
#include "platform/core/world.h"

namespace platform {

class Engine;
class NavigationModule;

// Fields: "layerMask" (every layer: which static colliders count), "obstacleLayers" ("Obstacle"),
// "agentRadius" (0.5), "agentHeight" (2), "agentMaxClimb" (0.4), "agentMaxSlope" (45 degrees),
// "cellSize" (0.25), "cellHeight" (0.1), "tileSize" (64 cells), "buildOnLoad" (true),
// "collectChildrenOnly" (false: the whole world's colliders; true: only those under this object).
class NavMeshSurface : public Component {
 public:
  // Builds (again) now; false when nothing walkable was found (the old mesh, if any, is dropped).
  bool BuildNavMesh();
  bool IsBuilt() const { return built_; }
  // Of the last build.
  double BuildMilliseconds() const { return build_ms_; }
  int TileCount() const { return tiles_; }
  int PolygonCount() const { return polys_; }

  LayerMask layerMask = LayerMask::Everything();
  LayerMask obstacleLayers;
  float agentRadius = 0.5f;
  float agentHeight = 2.f;
  float agentMaxClimb = 0.4f;
  float agentMaxSlope = 45.f;
  float cellSize = 0.25f;
  float cellHeight = 0.1f;
  int tileSize = 64;
  bool buildOnLoad = true;
  bool collectChildrenOnly = false;

  NavMeshSurface();
  static void Fields(FieldTable& t);
  void OnAttach() override;
  void OnDestroy() override;
  ~NavMeshSurface() override;

 private:
  friend class NavigationModule;
  bool built_ = false;
  double build_ms_ = 0;
  int tiles_ = 0, polys_ = 0;
};

// Fields (defaults as most engines have them): "speed" (3.5 m/s), "angularSpeed" (120 degrees/s, how fast
// the object turns to face where it walks; 0 keeps its rotation), "acceleration" (8 m/s^2),
// "stoppingDistance" (0), "radius" (0.5), "height" (2), "baseOffset" (0: the object's height above the
// mesh), "avoidancePriority" (50, 0..99, lower is more important), "obstacleAvoidance" (true),
// "autoBraking" (true: slow down before the destination), "updatePosition" / "updateRotation" (true).
//
// Avoidance priority: DetourCrowd has none of its own, so the priority picks one of eight avoidance
// profiles: more important agents hold their course, less important ones give way sooner.
// Stopping: once the path left to walk is stoppingDistance or less, the agent stops there (decelerating)
// and keeps its destination; setting a destination within stoppingDistance does not start it again.
class NavMeshAgent : public Component {
 public:
  NavMeshAgent();
  ~NavMeshAgent() override;

  // Heads for the point of the mesh nearest to `target` (searched within a few metres, then wider).
  // False when the agent is off the mesh or no mesh point is near.
  bool SetDestination(const Vec3& target);
  // The projected destination (the object's position while none was set).
  Vec3 destination() const;
  bool hasPath() const;
  bool pathPending() const;
  // Drops the destination; the agent slows to a stop.
  void ResetPath();

  bool isStopped() const { return stopped_; }
  // Halts (decelerating) but keeps the destination; false resumes toward it.
  void SetStopped(bool stopped);

  float speed() const { return speed_; }
  void SetSpeed(float s);
  float angularSpeed() const { return angularSpeed_; }
  void SetAngularSpeed(float degreesPerSecond) { angularSpeed_ = degreesPerSecond; }
  float acceleration() const { return acceleration_; }
  void SetAcceleration(float a);
  float stoppingDistance() const { return stoppingDistance_; }
  void SetStoppingDistance(float d) { stoppingDistance_ = d; }
  float radius() const { return radius_; }
  void SetRadius(float r);
  float height() const { return height_; }
  int avoidancePriority() const { return avoidancePriority_; }
  void SetAvoidancePriority(int p);
  bool obstacleAvoidance() const { return obstacleAvoidance_; }
  void SetObstacleAvoidance(bool on);
  bool updatePosition() const { return updatePosition_; }
  void SetUpdatePosition(bool on) { updatePosition_ = on; }
  bool updateRotation() const { return updateRotation_; }
  void SetUpdateRotation(bool on) { updateRotation_ = on; }

  // World velocity (m/s) as of the last step; zero off the mesh.
  Vec3 velocity() const;
  Vec3 desiredVelocity() const;
  // Length of the path left to the destination (0 when there is none).
  float remainingDistance() const;
  bool isOnNavMesh() const;
  // The agent's position on the mesh (the object's position while off it).
  Vec3 nextPosition() const;

  // Puts the agent at the mesh point nearest to `position` (and the object there); keeps the destination.
  bool Warp(const Vec3& position);

  static void Fields(FieldTable& t);
  void OnAttach() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class NavigationModule;
  // What every crowd step reads, together.
  int index_ = -1;  // in the crowd, or -1
  // Still steps in a row with nothing overlapping it: at two it rests (see NavigationModule::Impl::Step).
  uint8_t calm_steps_ = 0;
  // Held up: steps spent wanting to walk but barely moving, and steps left walking on unsampled.
  uint8_t held_steps_ = 0, push_steps_ = 0;
  // Avoiding: wants its velocity sampled this step; sampled: was sampled in the last one, among
  // the neighbours sampled_among_ (crowd indices, nearest first).
  bool avoiding_ = false, sampled_ = false;
  static constexpr int kKeptNeighbours = 6;
  uint8_t sampled_among_count_ = 0;
  uint16_t sampled_among_[kKeptNeighbours] = {};
  bool obstacleAvoidance_ = true;
  bool updatePosition_ = true;
  bool updateRotation_ = true;
  bool stopped_ = false;
  bool has_destination_ = false;
  bool arrived_ = false;
  bool facing_ = false;
  float angularSpeed_ = 120.f;
  float acceleration_ = 8.f;
  float stoppingDistance_ = 0.f;
  float baseOffset_ = 0.f;
  int avoidancePriority_ = 50;
  Vec3 last_written_{0};
  // Facing along faced_ as of transform version faced_version_ (the rotation step then has nothing to do).
  Vec3 faced_{0};
  uint32_t faced_version_ = 0;

  float speed_ = 3.5f;
  float radius_ = 0.5f;
  float height_ = 2.f;
  NavigationModule* module_ = nullptr;
  bool registered_ = false;
  Vec3 destination_{0};
  // The last SetDestination target and its place on the mesh.
  Vec3 projected_from_{0}, projected_{0};
  uint32_t projected_mesh_ = 0;
  bool has_projected_ = false;
};

// Queries on the current mesh (false / empty when there is none).
class NavMesh {
 public:
  static bool Exists();
  // The mesh point nearest to `position` within maxDistance (measured in every axis).
  static bool SamplePosition(const Vec3& position, float maxDistance, Vec3& hit);
  // Corner points of the shortest walk from..to, both ends included; false when no walk exists.
  static bool CalculatePath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners);
};

class NavigationModule final : public WorldModule {
 public:
  explicit NavigationModule(Engine& engine);
  ~NavigationModule() override;
  static NavigationModule* Current();

  void BeginFrame() override;
  void FixedStep(float dt) override;

  bool HasMesh() const;
  // Builds surfaces that wait for their first build, then joins agents that wait for the mesh.
  void EnsureReady();
  size_t AgentCount() const;      // registered agents
  size_t CrowdAgentCount() const; // of which on the mesh
  // Milliseconds the last crowd update took, and how many agents walked in it (benchmarks).
  double LastCrowdMilliseconds() const;
  int LastWalkingAgents() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  friend class NavMeshAgent;
  friend class NavMeshSurface;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
